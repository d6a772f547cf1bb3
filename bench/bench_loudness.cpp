// What the loudness of a WAV costs, over 60 s of 32 kHz stereo held in memory:
// each libebur128 mode alone, each way of reading the windows every 100 ms,
// and the writer's meters.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "stream/analysis/loudness.h"

namespace {

namespace ts = tessivox::stream;

constexpr int Rate = 32000, Channels = 2, Hop = Rate / 10;
constexpr int64_t Frames = int64_t{Rate} * 60;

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
    state.SetItemsProcessed(state.iterations() * Frames);
}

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
    state.SetItemsProcessed(state.iterations() * Frames);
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
