// Every vector variant that the dispatch table holds, at every CPU level this
// machine runs, against the scalar reference of its slot: seeded random frames
// and PCM with invalid codes at the edges, 0x99 guard bands around every output
// buffer, and the seed in every failure.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dispatch/kernel_table.h"
#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"

namespace {

using namespace tessivox;

constexpr int16_t Invalid16 = INT16_MIN;
constexpr int16_t Invalid12 = -32704;  // 0x8040
constexpr int Seeds = 6;

struct Input {
    int system;
    uint32_t seed;
    std::mt19937 rng;
};

// Random 16-bit values, about one in eight replaced by one of the two invalid codes.
int16_t RandomSample(std::mt19937& rng) {
    const uint32_t r = rng();
    if ((r & 7) == 0) return (r & 8) ? Invalid16 : Invalid12;
    return static_cast<int16_t>(r >> 16);
}

std::vector<uint8_t> RandomAudioFrame(Input& in) {
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int samples = 36 * oracle::Geo(in.system).blocks;
    for (int block = 0; block < 2; ++block) {
        for (int n = 0; n < samples; ++n) oracle::PutSample16(frame.data(), in.system, block, n, RandomSample(in.rng));
        // The first and last positions of each channel block always hold a code.
        oracle::PutSample16(frame.data(), in.system, block, 0, block == 0 ? Invalid16 : Invalid12);
        oracle::PutSample16(frame.data(), in.system, block, samples - 1, block == 0 ? Invalid12 : Invalid16);
    }
    return frame;
}

oracle::Guarded RandomPcm(Input& in, size_t samples) {
    oracle::Guarded pcm(2 * samples);
    for (size_t i = 0; i < samples; ++i) pcm.SetSample(i, RandomSample(in.rng));
    pcm.SetSample(0, Invalid16);
    pcm.SetSample(samples - 1, Invalid16);
    return pcm;
}

constexpr uint32_t Codes[] = {InvalidCode16Pair, InvalidCode12Pair, 0x80408000u};

// Sample counts that sit on the edges of the runs of rows and columns the
// kernels work in, and the counts of real frames.
std::vector<int32_t> ScanCounts(const SystemLayout& l) {
    const int32_t p = l.samples16 / 36;
    return {0, 1, 2, 3, p - 1, p, p + 1, 8 * p - 1, 8 * p, 8 * p + 1, 1053, 1264, 1452, 1580, 1601,
            32 * p - 1, 32 * p, 32 * p + 5, l.samples16 - 1, l.samples16};
}

// Runs ref and var on identical guarded copies of an output buffer and
// compares every byte, guards included.
template <class Run>
void CompareOutputs(const char* what, const oracle::Guarded& start, Run run) {
    oracle::Guarded a = start, b = start;
    run(0, a);
    run(1, b);
    EXPECT_TRUE(a.GuardsIntact()) << what << ": reference wrote outside its buffer";
    EXPECT_TRUE(b.GuardsIntact()) << what << ": variant wrote outside its buffer";
    const auto ca = a.Contents(), cb = b.Contents();
    for (size_t i = 0; i < ca.size(); ++i) {
        if (ca[i] != cb[i]) {
            ADD_FAILURE() << what << ": first difference at byte " << i << " (sample " << i / 2 << "): reference 0x"
                          << std::hex << int(ca[i]) << ", variant 0x" << int(cb[i]);
            return;
        }
    }
}

struct Pair {
    const SystemKernels& ref;
    const SystemKernels& var;
};

void CheckDeshuffleMono(const Pair& k, Input& in) {
    const auto frame = RandomAudioFrame(in);
    const SystemLayout& l = k.ref.layout;
    for (int block = 0; block < 2; ++block) {
        CompareOutputs("mono", oracle::Guarded(2 * l.samples16, 0x99), [&](int which, oracle::Guarded& pcm) {
            (which == 0 ? k.ref : k.var).deshuffleMono16(frame.data() + block * l.secondBlock, pcm.pcm(), l.blockOffsets);
        });
    }
}

void CheckDeshuffleStereo(const Pair& k, Input& in) {
    const auto frame = RandomAudioFrame(in);
    const SystemLayout& l = k.ref.layout;
    CompareOutputs("stereo", oracle::Guarded(4 * l.samples16, 0x99), [&](int which, oracle::Guarded& pcm) {
        (which == 0 ? k.ref : k.var).deshuffleStereo16(frame.data(), pcm.pcm(), l.blockOffsets, l.secondBlock);
    });
}

// A frame without invalid samples, into which a check puts codes just at and
// just before a count, so that the answer turns on the count's exact edge.
std::vector<uint8_t> CleanFrame(Input& in) {
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int samples = 36 * oracle::Geo(in.system).blocks;
    for (int block = 0; block < 2; ++block) {
        for (int n = 0; n < samples; ++n) {
            int16_t v = static_cast<int16_t>(in.rng() >> 16);
            if (v == Invalid16 || v == Invalid12) v = 0;
            oracle::PutSample16(frame.data(), in.system, block, n, v);
        }
    }
    return frame;
}

template <int Channels>
void CheckDeshuffleScan(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const auto run = [&](const std::vector<uint8_t>& frame, int32_t count, uint32_t code, const std::string& what) {
        bool found[2] = {};
        CompareOutputs(what.c_str(), oracle::Guarded(2 * Channels * l.samples16, 0x99),
                       [&](int which, oracle::Guarded& pcm) {
                           const SystemKernels& s = which == 0 ? k.ref : k.var;
                           found[which] = Channels == 1
                                              ? s.deshuffleScanMono16(frame.data(), pcm.pcm(), l.blockOffsets, count, code)
                                              : s.deshuffleScanStereo16(frame.data(), pcm.pcm(), l.blockOffsets,
                                                                         l.secondBlock, count, code);
                       });
        EXPECT_EQ(found[0], found[1]) << what;
    };
    const auto random = RandomAudioFrame(in);
    const auto clean = CleanFrame(in);
    for (int32_t count : ScanCounts(l)) {
        for (uint32_t code : Codes) run(random, count, code, "random, count " + std::to_string(count));
        for (int channel = 0; channel < Channels; ++channel) {
            auto edge = clean;
            if (count < l.samples16) oracle::PutSample16(edge.data(), in.system, channel, count, Invalid16);
            run(edge, count, InvalidCode16Pair,
                "code only at count " + std::to_string(count) + ", channel " + std::to_string(channel));
            if (count > 0) {
                oracle::PutSample16(edge.data(), in.system, channel, count - 1, Invalid16);
                run(edge, count, InvalidCode16Pair,
                    "code at count - 1 = " + std::to_string(count - 1) + ", channel " + std::to_string(channel));
            }
        }
    }
}

void CheckShuffle(const Pair& k, Input& in, int channels) {
    const SystemLayout& l = k.ref.layout;
    const auto pcm = RandomPcm(in, channels * l.samples16);
    const auto pcmBefore = pcm.Contents();
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (int block = 0; block < (channels == 1 ? 2 : 1); ++block) {
        CompareOutputs(channels == 1 ? "mono" : "stereo", frame, [&](int which, oracle::Guarded& f) {
            const SystemKernels& s = which == 0 ? k.ref : k.var;
            if (channels == 1) {
                s.shuffleMono16(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                                l.blockOffsets);
            } else {
                s.shuffleStereo16(f.data(), reinterpret_cast<const int16_t*>(pcm.data()), l.blockOffsets, l.secondBlock);
            }
        });
    }
    EXPECT_EQ(pcm.Contents(), pcmBefore);
}

void CheckShuffleMono(const Pair& k, Input& in) { CheckShuffle(k, in, 1); }
void CheckShuffleStereo(const Pair& k, Input& in) { CheckShuffle(k, in, 2); }

// Concealment over every count up to a few past the 16-bit capacity, which
// covers odd counts, runs of codes at the start and at the end of a count, and
// the largest count decoding passes (1959 sample frames).
template <int Channels>
void CheckConceal(const Pair& k, Input& in) {
    constexpr size_t Frames = 1959;
    auto start = RandomPcm(in, Channels * Frames);
    for (size_t i = 0; i < 2 * Channels; ++i) start.SetSample(i, Invalid16);
    const auto counts = [] {
        std::vector<int32_t> c = {-1, 0};
        for (int32_t n = 1; n <= 40; ++n) c.push_back(n);
        for (int32_t n : {1053, 1079, 1080, 1295, 1296, 1579, 1600, 1619, 1620, 1643, 1943, 1944, 1958, 1959}) {
            c.push_back(n);
        }
        return c;
    }();
    for (uint32_t code : Codes) {
        for (int32_t count : counts) {
            const std::string what = "count " + std::to_string(count) + ", code " + std::to_string(code);
            CompareOutputs(what.c_str(), start, [&](int which, oracle::Guarded& pcm) {
                const SystemKernels& s = which == 0 ? k.ref : k.var;
                (Channels == 1 ? s.concealMono : s.concealStereo)(pcm.pcm(), count, code);
            });
        }
    }
}

// Every 12-bit code in every seed's frame: code (i + seed) mod 4096 goes to
// sample place i mod 2 of group i / 2, over both channel blocks, and the
// invalid code 0x800 sits in both places of the first and the last group of
// each channel block. Each decoder runs on both channel blocks.
template <void (*SystemKernels::*Slot)(const uint8_t*, int16_t*)>
void CheckDecode12(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int32_t groups = l.groups12;
    for (int32_t i = 0; i < 4 * groups; i += 2) {
        const int block = i / (2 * groups);
        const int32_t n = (i / 2) % groups;
        const auto code = [&](int32_t at) { return static_cast<uint16_t>((at + in.seed) % 4096); };
        const bool edge = n == 0 || n == groups - 1;
        oracle::PutGroup12(frame.data(), in.system, block, n, edge ? 0x800 : code(i), edge ? 0x800 : code(i + 1));
    }
    // Codes of the second channel block beyond 4096 are random.
    for (int32_t n = 4096 / 2 - groups; n < groups - 1; ++n) {
        oracle::PutGroup12(frame.data(), in.system, 1, n, in.rng() & 0xFFF, in.rng() & 0xFFF);
    }
    const size_t samples = (Slot == &SystemKernels::decode12Pair ? 2 : 1) * static_cast<size_t>(groups);
    for (int block = 0; block < 2; ++block) {
        const std::string what = "channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), oracle::Guarded(2 * samples, 0x99), [&](int which, oracle::Guarded& pcm) {
            ((which == 0 ? k.ref : k.var).*Slot)(frame.data() + block * l.secondBlock, pcm.pcm());
        });
    }
}

// A channel block of random valid codes, then the invalid code in one place
// of the group just at or just before a count, on the edges of the rows that
// the vector kernels keep in registers and of the last row, and random frames
// with invalid codes scattered in both places.
template <bool (*SystemKernels::*Slot)(const uint8_t*, int16_t*, int32_t)>
void CheckDecodeScan12(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const int32_t groups = l.groups12, p = groups / 24;
    const size_t samples = (Slot == &SystemKernels::decodeScan12Pair ? 2 : 1) * static_cast<size_t>(groups);
    const auto run = [&](const std::vector<uint8_t>& frame, int block, int32_t count, const std::string& what) {
        bool found[2] = {};
        CompareOutputs(what.c_str(), oracle::Guarded(2 * samples, 0x99), [&](int which, oracle::Guarded& pcm) {
            found[which] = ((which == 0 ? k.ref : k.var).*Slot)(frame.data() + block * l.secondBlock, pcm.pcm(), count);
        });
        EXPECT_EQ(found[0], found[1]) << what;
    };
    const auto valid = [&] {
        const auto c = static_cast<uint16_t>(in.rng() & 0xFFF);
        return c == 0x800 ? uint16_t{0x801} : c;
    };
    auto clean = oracle::RandomFrame(in.system, in.seed);
    auto scattered = clean;
    for (int block = 0; block < 2; ++block) {
        for (int32_t n = 0; n < groups; ++n) {
            oracle::PutGroup12(clean.data(), in.system, block, n, valid(), valid());
            const uint32_t r = in.rng();
            oracle::PutGroup12(scattered.data(), in.system, block, n, (r & 63) == 0 ? 0x800 : valid(),
                               ((r >> 6) & 63) == 0 ? 0x800 : valid());
        }
    }
    std::vector<int32_t> counts = {-1, 0, 1, 1053, 1264, groups + 1};
    for (int32_t row : {1, 22, 23, 24}) {
        for (int32_t d : {-1, 0, 1, 7}) counts.push_back(row * p + d);
    }
    for (int32_t count : counts) {
        const int block = (count & 1) != 0 ? 1 : 0;
        const std::string at = "count " + std::to_string(count) + ", channel block " + std::to_string(block);
        run(clean, block, count, "clean, " + at);
        run(scattered, block, count, "scattered, " + at);
        for (int32_t n : {count - 1, count}) {
            if (n < 0 || n >= groups) continue;
            for (int place = 0; place < 2; ++place) {
                auto edge = clean;
                oracle::PutGroup12(edge.data(), in.system, block, n, place == 0 ? 0x800 : valid(),
                                   place == 1 ? 0x800 : valid());
                run(edge, block, count, "code in place " + std::to_string(place) + " of group " + std::to_string(n) + ", " + at);
            }
        }
    }
}

// Every 16-bit sample value goes through the pair encoder, -32768 at both
// ends of each buffer, into both channel blocks of a guarded random frame.
void CheckEncode12Pair(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const size_t samples = 2 * static_cast<size_t>(l.groups12);
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (uint32_t first = 0; first < 65536; first += samples) {
        oracle::Guarded pcm(2 * samples);
        for (size_t i = 0; i < samples; ++i) {
            pcm.SetSample(i, static_cast<int16_t>((first + i + in.seed) & 0xFFFF));
        }
        pcm.SetSample(0, Invalid16);
        pcm.SetSample(samples - 1, Invalid16);
        const auto pcmBefore = pcm.Contents();
        const int block = (first / samples) % 2;
        const std::string what = "samples from " + std::to_string(first) + ", channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), frame, [&](int which, oracle::Guarded& f) {
            (which == 0 ? k.ref : k.var)
                .encode12Pair(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                              l.blockOffsets);
        });
        EXPECT_EQ(pcm.Contents(), pcmBefore) << what;
        if (testing::Test::HasFailure()) return;
    }
}

// Counts on the edges of rows, of row quads and of four-column steps, and
// those of real frames, into one channel block or the other.
void CheckEncode12First(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const int32_t p = l.groups12 / 24;
    std::vector<int32_t> counts = {-1, 0, 1053, 1264};
    for (int32_t row : {0, 1, 3, 4, 5, 19, 20, 21, 22, 23, 24}) {
        for (int32_t d : {-1, 0, 1, 4, 5}) counts.push_back(row * p + d);
    }
    const auto pcm = RandomPcm(in, static_cast<size_t>(l.groups12));
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (size_t i = 0; i < counts.size(); ++i) {
        const int32_t count = counts[i];
        if (count > l.groups12) continue;
        const int block = static_cast<int>(i + in.seed) % 2;
        const std::string what = "count " + std::to_string(count) + ", channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), frame, [&](int which, oracle::Guarded& f) {
            (which == 0 ? k.ref : k.var)
                .encode12First(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                               l.blockOffsets, count);
        });
    }
}

// One row per kernel slot of the dispatch table.
struct Row {
    const char* name;
    bool (*replaced)(const SystemKernels& ref, const SystemKernels& var);
    void (*check)(const Pair& k, Input& in);
};

template <auto Slot>
bool Replaced(const SystemKernels& ref, const SystemKernels& var) {
    return ref.*Slot != var.*Slot;
}

const Row Rows[] = {
    {"DeshuffleMono16", Replaced<&SystemKernels::deshuffleMono16>, CheckDeshuffleMono},
    {"DeshuffleStereo16", Replaced<&SystemKernels::deshuffleStereo16>, CheckDeshuffleStereo},
    {"DeshuffleScanMono16", Replaced<&SystemKernels::deshuffleScanMono16>, CheckDeshuffleScan<1>},
    {"DeshuffleScanStereo16", Replaced<&SystemKernels::deshuffleScanStereo16>, CheckDeshuffleScan<2>},
    {"ShuffleMono16", Replaced<&SystemKernels::shuffleMono16>, CheckShuffleMono},
    {"ShuffleStereo16", Replaced<&SystemKernels::shuffleStereo16>, CheckShuffleStereo},
    {"ConcealMono", Replaced<&SystemKernels::concealMono>, CheckConceal<1>},
    {"ConcealStereo", Replaced<&SystemKernels::concealStereo>, CheckConceal<2>},
    {"DecodeNonlinear12Pair", Replaced<&SystemKernels::decode12Pair>, CheckDecode12<&SystemKernels::decode12Pair>},
    {"DecodeNonlinear12First", Replaced<&SystemKernels::decode12First>, CheckDecode12<&SystemKernels::decode12First>},
    {"DecodeNonlinear12Second", Replaced<&SystemKernels::decode12Second>,
     CheckDecode12<&SystemKernels::decode12Second>},
    {"DecodeScanNonlinear12Pair", Replaced<&SystemKernels::decodeScan12Pair>,
     CheckDecodeScan12<&SystemKernels::decodeScan12Pair>},
    {"DecodeScanNonlinear12First", Replaced<&SystemKernels::decodeScan12First>,
     CheckDecodeScan12<&SystemKernels::decodeScan12First>},
    {"DecodeScanNonlinear12Second", Replaced<&SystemKernels::decodeScan12Second>,
     CheckDecodeScan12<&SystemKernels::decodeScan12Second>},
    {"EncodeNonlinear12Pair", Replaced<&SystemKernels::encode12Pair>, CheckEncode12Pair},
    {"EncodeNonlinear12First", Replaced<&SystemKernels::encode12First>, CheckEncode12First},
};

struct Case {
    const Row* row;
    int system;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Row& row : Rows) {
        for (int system : {0, 1}) cases.push_back({&row, system});
    }
    return cases;
}

class Checkasm : public testing::TestWithParam<Case> {};

TEST_P(Checkasm, VariantMatchesScalarReference) {
    const auto [row, system] = GetParam();
    const SystemKernels& ref = KernelsAt(CpuLevel::Scalar, system);
    const CpuLevels& levels = LevelsThisMachineRuns();
    int checked = 0;
    for (int32_t l = 0; l < levels.count; ++l) {
        const SystemKernels& var = KernelsAt(levels.level[l], system);
        if (!row->replaced(ref, var)) continue;
        for (uint32_t s = 0; s < Seeds; ++s) {
            const uint32_t seed = 1000 * static_cast<uint32_t>(system) + 17 * s + 1;
            SCOPED_TRACE(std::string(CpuLevelName(levels.level[l])) + " " + row->name + "_" +
                         (system == 0 ? "525" : "625") + ", seed " + std::to_string(seed));
            Input in{system, seed, std::mt19937(seed)};
            row->check(Pair{ref, var}, in);
            ++checked;
            if (HasFailure()) return;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no variant of " << row->name << " on this machine and build";
}

INSTANTIATE_TEST_SUITE_P(Rows, Checkasm, testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(info.param.row->name) + (info.param.system == 0 ? "_525" : "_625");
});

// The level chosen for decoding is one this machine runs, and every level it
// runs has its own table.
TEST(CheckasmLevels, DetectedLevelIsTheBestThisMachineRuns) {
    const CpuLevels& levels = LevelsThisMachineRuns();
    ASSERT_GE(levels.count, 1);
    EXPECT_EQ(levels.level[0], CpuLevel::Scalar);
    EXPECT_EQ(levels.level[levels.count - 1], DetectedLevel());
    EXPECT_EQ(&KernelsFor(0), &KernelsAt(DetectedLevel(), 0));
    EXPECT_EQ(&KernelsFor(5), &KernelsAt(DetectedLevel(), 1));
    std::printf("CPU level: %s\n", CpuLevelName(DetectedLevel()));
}

}  // namespace
