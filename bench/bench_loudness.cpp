// What the loudness of a WAV costs, over 60 s of 32 kHz stereo held in memory:
// each libebur128 mode alone, each way of reading the windows every 100 ms,
// our true-peak meter at each instruction set, and the writer's meters. Each
// also gives the seconds it would take over the audio of 1 GB of 625/50 DV
// (6944 frames of 1280 sample frames).
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_level.h"
#include "stream/analysis/loudness.h"
#include "stream/analysis/true_peak.h"

namespace {

namespace ts = tessivox::stream;

constexpr int Rate = 32000, Channels = 2, Hop = Rate / 10;
constexpr int64_t Frames = int64_t{Rate} * 60;
constexpr double FramesPerDvGigabyte = 1e9 / 144000 * 1280;

void Count(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["s_per_GB_DV"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Frames) / FramesPerDvGigabyte,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<int16_t>& Program() {
    static const std::vector<int16_t> pcm = [] {
        std::vector<int16_t> p(static_cast<size_t>(Frames * Channels));
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 2000);
        for (int64_t i = 0; i < Frames; ++i) {
            const double level = 0.5 + 0.4 * std::sin(static_cast<double>(i) * 2e-5);
            for (int c = 0; c < Channels; ++c) {
                const double tone = 9000 * std::sin(static_cast<double>(i) * 0.07 * (c + 1));
                p[static_cast<size_t>(i * Channels + c)] = static_cast<int16_t>(std::lround(level * tone + noise(rng)));
            }
        }
        return p;
    }();
    return pcm;
}

enum Query { None, Momentary, ShortTerm, Window100 };

void Mode(benchmark::State& state, int mode, Query query) {
    const auto& pcm = Program();
    for (auto _ : state) {
        ebur128_state* st = ebur128_init(Channels, Rate, mode);
        double v = 0, sink = 0;
        for (int64_t at = 0; at < Frames; at += Hop) {
            ebur128_add_frames_short(st, pcm.data() + at * Channels, Hop);
            if (query == Momentary) ebur128_loudness_momentary(st, &v);
            if (query == ShortTerm) ebur128_loudness_shortterm(st, &v);
            if (query == Window100) ebur128_loudness_window(st, 100, &v);
            sink += v;
        }
        benchmark::DoNotOptimize(sink);
        ebur128_destroy(&st);
    }
    Count(state);
}

// Our true peak alone, in the pieces of 100 ms the modes above are fed in.
void TruePeak(benchmark::State& state, tessivox::CpuLevel level) {
    const auto& pcm = Program();
    for (auto _ : state) {
        ts::TruePeakMeter meter(Channels, level);
        for (int64_t at = 0; at < Frames; at += Hop) meter.Add(pcm.data() + at * Channels, Hop);
        benchmark::DoNotOptimize(meter.Peak());
    }
    Count(state);
}

// One benchmark per kernel this machine runs (SSSE3 runs SSE2's).
const bool TruePeakLevels = [] {
    const auto& levels = tessivox::LevelsThisMachineRuns();
    for (int32_t l = 0; l < levels.count; ++l) {
        const tessivox::CpuLevel level = levels.level[static_cast<size_t>(l)];
        if (l > 0 && ts::TruePeakKernelFor(level) == ts::TruePeakKernelFor(levels.level[static_cast<size_t>(l - 1)])) {
            continue;
        }
        benchmark::RegisterBenchmark((std::string("TruePeak/") + tessivox::CpuLevelName(level)).c_str(), TruePeak,
                                     level)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// All the parts of one measurement fed on one thread: the processor time a
// WAV's loudness costs; each of the parts takes 1/slices of it on its thread.
void Meters(benchmark::State& state) {
    const auto& pcm = Program();
    for (auto _ : state) {
        auto parts = ts::LoudnessMeter::Full(Channels, Rate, static_cast<int>(state.range(0)));
        for (int64_t at = 0; at < Frames; at += 65536) {
            for (auto& p : parts) p->Add(pcm.data() + at * Channels, std::min<int64_t>(65536, Frames - at));
        }
        benchmark::DoNotOptimize(ts::LoudnessMeter::Result(parts));
    }
    Count(state);
}

BENCHMARK_CAPTURE(Mode, M, EBUR128_MODE_M, None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, I, EBUR128_MODE_I, None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, LRA, EBUR128_MODE_LRA, None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, I_LRA, EBUR128_MODE_I | EBUR128_MODE_LRA, None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, TruePeak, EBUR128_MODE_TRUE_PEAK, None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, I_LRA_momentary, EBUR128_MODE_I | EBUR128_MODE_LRA, Momentary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, I_LRA_short_term, EBUR128_MODE_I | EBUR128_MODE_LRA, ShortTerm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, I_LRA_window_100ms, EBUR128_MODE_I | EBUR128_MODE_LRA, Window100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mode, TruePeak_window_100ms, EBUR128_MODE_TRUE_PEAK, Window100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Meters)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
