// Per-frame cost of every export and every kernel variant in both systems, for
// hot, warm and DRAM frames, beside the copy bounds of the same run.
//   bench [--table=FILE] [--kernel-table=FILE] [Google Benchmark flags]
// --table writes a compact summary of the exports, peers, bounds and lock
// contention that ran to FILE; --kernel-table that of the kernel variants.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/kernel_table.h"
#include "bench_support.h"
#include "conceal/conceal.h"
#include "platform/cpu_level.h"
#include "tessivox.h"

namespace bench {

void RegisterPeers();
void RegisterContention();
void PrintContention(FILE* out);

namespace {

using tessivox::SystemLayout;

constexpr const char* Gather2 = "gather, both channel blocks";
constexpr const char* Gather1 = "gather, one channel block";
constexpr const char* Scatter2 = "scatter, both channel blocks";
constexpr const char* Scatter1 = "scatter, one channel block";

int32_t FrameSamples(int system) { return system == 0 ? 1600 : 1920; }

// Registers one benchmark per system and case. `setup` prepares the PCM buffer
// for a system and returns the measured work on one frame; that work is one
// indirect call, for the bounds as for everything else.
using Body = std::function<void(uint8_t* frame)>;
using Setup = std::function<Body(int system, std::vector<int16_t>& pcm)>;

void RegisterAll(const std::string& group, const std::string& name, Audio audio, const char* bound, Setup setup,
                 bool hotOnly = false) {
    AddRow({group, name, bound ? bound : ""});
    for (int system = 0; system < 2; ++system) {
        for (Case c : Cases) {
            if (hotOnly && c != Case::Hot) {
                continue;
            }
            const std::string key = name + "/" + SystemName(system) + "/" + CaseName(c);
            auto* b = benchmark::RegisterBenchmark(
                (group + "/" + key).c_str(), [=](benchmark::State& state) {
                    FrameSet set(MakeFrame(system, audio), c);
                    std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2 + 64, 0);
                    Body body = setup(system, pcm);
                    const double ns = RunFrames(state, set, body);
                    Report(state, key, ns, bound ? BoundKey(bound, system, c) : std::string());
                });
            if (c == Case::Dram) {
                b->Iterations(DramIterations(system));
            }
        }
    }
}

void RegisterBounds() {
    struct Bound {
        const char* name;
        int blocks;
        bool gather;
    };
    for (const Bound bound : {Bound{Gather2, 2, true}, Bound{Gather1, 1, true}, Bound{Scatter2, 2, false},
                              Bound{Scatter1, 1, false}}) {
        RegisterAll("bound", bound.name, Audio::Stereo16, nullptr, [bound](int system, std::vector<int16_t>& pcm) {
            const SystemLayout& l = tessivox::LayoutFor(system);
            auto* runs = reinterpret_cast<uint8_t*>(pcm.data());
            return Body([bound, &l, runs](uint8_t* frame) {
                if (bound.gather) {
                    GatherRuns(frame, runs, l, bound.blocks);
                    benchmark::DoNotOptimize(runs);
                } else {
                    ScatterRuns(frame, runs, l, bound.blocks);
                    benchmark::DoNotOptimize(frame);
                }
                benchmark::ClobberMemory();
            });
        });
    }
}

void RegisterExports() {
    struct Decode {
        const char* name;
        Audio audio;
        const char* bound;
        int32_t secondChannel;
    };
    for (const Decode d : {Decode{"DV_AudioDec 16-bit stereo", Audio::Stereo16, Gather2, 0},
                           Decode{"DV_AudioDec 16-bit mono", Audio::Mono16, Gather1, 0},
                           Decode{"DV_AudioDec 12-bit pair", Audio::Pair12, Gather1, 0},
                           Decode{"DV_AudioDec 12-bit first", Audio::First12, Gather1, 0},
                           Decode{"DV_AudioDec 12-bit second", Audio::Second12, Gather1, 1}}) {
        RegisterAll("export", d.name, d.audio, d.bound, [d](int, std::vector<int16_t>& pcm) {
            int16_t* out = pcm.data();
            return Body([d, out](uint8_t* frame) {
                DV_AudioParam p;
                p.second_block = 0;
                p.second_channel = d.secondChannel;
                benchmark::DoNotOptimize(DV_AudioDec(frame, out, &p));
                benchmark::ClobberMemory();
            });
        });
    }
    RegisterAll("export", "DVDecodeAudio 16-bit stereo", Audio::Stereo16, Gather2,
                [](int system, std::vector<int16_t>& pcm) {
                    int16_t* out = pcm.data();
                    const DVAudioFormat f{system, 0, 0, 0, 0, 0, FrameSamples(system)};
                    return Body([f, out](uint8_t* frame) {
                        benchmark::DoNotOptimize(DVDecodeAudio(frame, out, &f));
                        benchmark::ClobberMemory();
                    });
                });
    struct Encode {
        const char* name;
        int32_t qu;
        const char* bound;
    };
    for (const Encode e : {Encode{"DV_AudioEnc 16-bit stereo", 0, Scatter2}, Encode{"DV_AudioEnc 12-bit pair", 1, Scatter1}}) {
        RegisterAll("export", e.name, Audio::Stereo16, e.bound, [e](int system, std::vector<int16_t>& pcm) {
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 7919);
            const int16_t* in = pcm.data();
            return Body([e, system, in](uint8_t* frame) {
                DV_AudioParam p;
                p.system = system;
                p.qu = e.qu;
                p.smp = 0;
                p.channels = 2;
                p.samples = FrameSamples(system);
                benchmark::DoNotOptimize(DV_AudioEnc(frame, in, &p));
                benchmark::ClobberMemory();
            });
        });
    }
    RegisterAll("export", "DVEncodeAudio 16-bit stereo", Audio::Stereo16, Scatter2,
                [](int system, std::vector<int16_t>& pcm) {
                    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 7919);
                    const int16_t* in = pcm.data();
                    const DVAudioFormat f{system, 0, 0, 0, 0, 0, FrameSamples(system)};
                    return Body([f, in](uint8_t* frame) {
                        benchmark::DoNotOptimize(DVEncodeAudio(frame, in, &f));
                        benchmark::ClobberMemory();
                    });
                });
    RegisterAll("export", "DV_AudioInfo", Audio::Stereo16, nullptr, [](int, std::vector<int16_t>&) {
        return Body([](uint8_t* frame) {
            DV_AudioParam first, second;
            benchmark::DoNotOptimize(DV_AudioInfo(frame, &first, &second));
            benchmark::ClobberMemory();
        });
    });
}

// Every kernel slot of every level this machine runs, called as the entry
// points call it.
void RegisterKernels() {
    using tessivox::SystemKernels;
    using KernelCall = void (*)(const SystemKernels&, uint8_t*, int16_t*, int32_t count);
    struct Slot {
        const char* name;
        Audio audio;
        const char* bound;
        KernelCall call;
    };
    const Slot slots[] = {
        {"deshuffleStereo16", Audio::Stereo16, Gather2,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.deshuffleStereo16(f, p, k.layout.blockOffsets, k.layout.secondBlock);
         }},
        {"deshuffleScanStereo16", Audio::Stereo16, Gather2,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t n) {
             benchmark::DoNotOptimize(k.deshuffleScanStereo16(f, p, k.layout.blockOffsets, k.layout.secondBlock, n,
                                                              tessivox::InvalidCode16Pair));
         }},
        {"deshuffleMono16", Audio::Mono16, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.deshuffleMono16(f, p, k.layout.blockOffsets);
         }},
        {"deshuffleScanMono16", Audio::Mono16, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t n) {
             benchmark::DoNotOptimize(
                 k.deshuffleScanMono16(f, p, k.layout.blockOffsets, n, tessivox::InvalidCode16Pair));
         }},
        {"decode12Pair", Audio::Pair12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) { k.decode12Pair(f, p); }},
        {"decode12First", Audio::First12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) { k.decode12First(f, p); }},
        {"decode12Second", Audio::Second12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) { k.decode12Second(f, p); }},
        {"decodeScan12Pair", Audio::Pair12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t n) {
             benchmark::DoNotOptimize(k.decodeScan12Pair(f, p, n));
         }},
        {"decodeScan12First", Audio::First12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t n) {
             benchmark::DoNotOptimize(k.decodeScan12First(f, p, n));
         }},
        {"decodeScan12Second", Audio::Second12, Gather1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t n) {
             benchmark::DoNotOptimize(k.decodeScan12Second(f, p, n));
         }},
        {"shuffleStereo16", Audio::Stereo16, Scatter2,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.shuffleStereo16(f, p, k.layout.blockOffsets, k.layout.secondBlock);
         }},
        {"shuffleMono16", Audio::Mono16, Scatter1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.shuffleMono16(f, p, k.layout.blockOffsets);
         }},
        {"encode12Pair", Audio::Pair12, Scatter1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.encode12Pair(f, p, k.layout.blockOffsets);
         }},
        {"encode12First", Audio::First12, Scatter1,
         [](const SystemKernels& k, uint8_t* f, int16_t* p, int32_t) {
             k.encode12First(f, p, k.layout.blockOffsets, k.layout.groups12);
         }},
        {"concealStereo", Audio::Stereo16, nullptr,
         [](const SystemKernels& k, uint8_t*, int16_t* p, int32_t n) {
             k.concealStereo(p, n, tessivox::InvalidCode16Pair);
         }},
        {"concealMono", Audio::Mono16, nullptr,
         [](const SystemKernels& k, uint8_t*, int16_t* p, int32_t n) {
             k.concealMono(p, n, tessivox::InvalidCode16Pair);
         }},
    };
    const tessivox::CpuLevels& levels = tessivox::LevelsThisMachineRuns();
    for (int32_t i = 0; i < levels.count; ++i) {
        const tessivox::CpuLevel level = levels.level[i];
        const std::string group = std::string("kernel ") + tessivox::CpuLevelName(level);
        for (const Slot& slot : slots) {
            RegisterAll(group, group + " " + slot.name, slot.audio, slot.bound,
                        [level, slot](int system, std::vector<int16_t>& pcm) {
                            for (size_t j = 0; j < pcm.size(); ++j) pcm[j] = static_cast<int16_t>(j * 7919);
                            const SystemKernels& k = tessivox::KernelsAt(level, system);
                            int16_t* p = pcm.data();
                            const int32_t n = FrameSamples(system);
                            return Body([&k, slot, p, n](uint8_t* frame) {
                                slot.call(k, frame, p, n);
                                benchmark::ClobberMemory();
                            });
                        },
                        slot.bound == nullptr);  // concealment works on the PCM alone
        }
    }
}

void PrintCell(FILE* out, double ns, double bound) {
    if (ns <= 0) {
        std::fprintf(out, " %9s %6s", "-", "");
    } else if (bound > 0) {
        std::fprintf(out, " %9.0f %5.2fx", ns, ns / bound);
    } else {
        std::fprintf(out, " %9.0f %6s", ns, "");
    }
}

// The speed goals, shown beside what this run measured; nothing is asserted.
void PrintTargets(FILE* out) {
    struct Target {
        const char* name;
        Case c;
        const char* bound;  // nullptr: against the same export's hot case
        double limit;
    };
    const Target targets[] = {
        {"DV_AudioDec 16-bit stereo", Case::Hot, Gather2, 1.4},
        {"DV_AudioDec 16-bit mono", Case::Hot, Gather1, 1.8},
        {"DV_AudioDec 12-bit pair", Case::Hot, Gather1, 3.0},
        {"DV_AudioEnc 12-bit pair", Case::Hot, Scatter1, 4.0},
        {"DV_AudioEnc 16-bit stereo", Case::Hot, Scatter2, 2.5},
        {"DV_AudioDec 16-bit stereo", Case::Dram, Gather2, 1.3},
        {"DV_AudioDec 12-bit pair", Case::Dram, Gather1, 1.3},
        {"DV_AudioEnc 16-bit stereo", Case::Dram, Scatter2, 1.3},
        {"DV_AudioDec 16-bit stereo", Case::Warm, nullptr, 1.3},
        {"DV_AudioDec 12-bit pair", Case::Warm, nullptr, 1.3},
        {"DV_AudioEnc 16-bit stereo", Case::Warm, nullptr, 1.3},
    };
    std::fprintf(out, "\ngoals (shown, not asserted)\n");
    for (const Target& t : targets) {
        std::string what = "goal " + std::string(t.name) + ", " + CaseName(t.c) + " <= " + std::to_string(t.limit).substr(0, 3) +
                           "x " + (t.bound ? "its bound" : "hot");
        std::fprintf(out, "  %-57s", what.c_str());
        for (int system = 0; system < 2; ++system) {
            const auto key = [&](Case c) { return std::string(t.name) + "/" + SystemName(system) + "/" + CaseName(c); };
            const double ns = Recorded(key(t.c));
            const double base = t.bound ? Recorded(BoundKey(t.bound, system, t.c)) : Recorded(key(Case::Hot));
            if (ns > 0 && base > 0) {
                std::fprintf(out, "  %s %5.2fx %-7s", SystemName(system), ns / base,
                             ns / base <= t.limit ? "met" : "not met");
            } else {
                std::fprintf(out, "  %s %5s %-7s", SystemName(system), "-", "");
            }
        }
        std::fprintf(out, "\n");
    }
}

void PrintTable(FILE* out, bool kernels) {
    bool any = false;
    for (int system = 0; system < 2; ++system) {
        bool header = false;
        std::string group;
        for (const Row& row : TableRows()) {
            if ((row.group.rfind("kernel", 0) == 0) != kernels) {
                continue;
            }
            const auto key = [&](Case c) { return row.name + "/" + SystemName(system) + "/" + CaseName(c); };
            if (Recorded(key(Case::Hot)) <= 0 && Recorded(key(Case::Warm)) <= 0 && Recorded(key(Case::Dram)) <= 0) {
                continue;
            }
            if (!header) {
                header = any = true;
                std::fprintf(out, "\n%-44s %16s %16s %8s %16s\n", system == 0 ? "525/60" : "625/50",
                             "hot ns/frame", "warm ns/frame", "warm/hot", "DRAM ns/frame");
            }
            if (row.group != group) {
                group = row.group;
                std::fprintf(out, "%s\n", group.c_str());
            }
            std::string label = "  " + row.name;
            if (!row.bound.empty() && row.group != "bound") {
                label += " [" + std::string(row.bound == Gather2   ? "g2"
                                            : row.bound == Gather1 ? "g1"
                                            : row.bound == Scatter2 ? "s2"
                                                                     : "s1") +
                         "]";
            }
            std::fprintf(out, "%-44s", label.c_str());
            for (Case c : Cases) {
                const double bound = row.bound.empty() ? 0.0 : Recorded(BoundKey(row.bound.c_str(), system, c));
                PrintCell(out, Recorded(key(c)), bound);
                if (c == Case::Warm) {
                    const double hot = Recorded(key(Case::Hot)), warm = Recorded(key(Case::Warm));
                    if (hot > 0 && warm > 0) {
                        std::fprintf(out, " %7.2fx", warm / hot);
                    } else {
                        std::fprintf(out, " %8s", "-");
                    }
                }
            }
            std::fprintf(out, "\n");
        }
    }
    if (!any) {
        return;
    }
    if (!kernels) {
        PrintTargets(out);
    }
    std::fprintf(out, "\nx: ratio to the bound in brackets; bounds: g2/g1 = gather of the 72-byte audio data runs of both/one channel blocks into a "
                      "contiguous buffer, s2/s1 = the reverse scatter\n");
}

}  // namespace
}  // namespace bench

namespace {

bool WriteTable(const std::string& path, bool kernels) {
    if (path.empty()) {
        return true;
    }
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    bench::PrintTable(out, kernels);
    if (!kernels) {
        bench::PrintContention(out);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string table, kernelTable;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--table=", 0) == 0) {
            table = arg.substr(8);
        } else if (arg.rfind("--kernel-table=", 0) == 0) {
            kernelTable = arg.substr(15);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    bench::RegisterBounds();
    bench::RegisterExports();
    bench::RegisterPeers();
    bench::RegisterKernels();
    bench::RegisterContention();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return WriteTable(table, false) && WriteTable(kernelTable, true) ? 0 : 1;
}
