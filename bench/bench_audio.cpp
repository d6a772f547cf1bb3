// Throughput of the kernels and of the exported calls on one frame of random audio.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "conceal/conceal.h"
#include "api/kernel_table.h"
#include "tessivox.h"

namespace {

using namespace tessivox;

std::vector<uint8_t> RandomFrame(size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    std::mt19937 rng(7);
    for (auto& b : frame) b = static_cast<uint8_t>(rng());
    return frame;
}

const SystemKernels& Pick(const benchmark::State& state) { return state.range(0) == 0 ? Kernels525 : Kernels625; }

void BM_DeshuffleStereo16(benchmark::State& state) {
    const auto& k = Pick(state);
    const auto frame = RandomFrame(2 * k.layout.secondBlock);
    std::vector<int16_t> pcm(2 * k.layout.samples16);
    for (auto _ : state) {
        k.deshuffleStereo16(frame.data(), pcm.data(), k.layout.blockOffsets, k.layout.secondBlock);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * k.layout.samples16);
}
BENCHMARK(BM_DeshuffleStereo16)->Arg(0)->Arg(1);

void BM_DeshuffleMono16(benchmark::State& state) {
    const auto& k = Pick(state);
    const auto frame = RandomFrame(2 * k.layout.secondBlock);
    std::vector<int16_t> pcm(k.layout.samples16);
    for (auto _ : state) {
        k.deshuffleMono16(frame.data(), pcm.data(), k.layout.blockOffsets);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * k.layout.samples16);
}
BENCHMARK(BM_DeshuffleMono16)->Arg(0)->Arg(1);

void BM_DecodeNonlinear12Pair(benchmark::State& state) {
    const auto& k = Pick(state);
    const auto frame = RandomFrame(2 * k.layout.secondBlock);
    std::vector<int16_t> pcm(2 * k.layout.groups12);
    for (auto _ : state) {
        k.decode12Pair(frame.data(), pcm.data());
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * k.layout.groups12);
}
BENCHMARK(BM_DecodeNonlinear12Pair)->Arg(0)->Arg(1);

void BM_ShuffleStereo16(benchmark::State& state) {
    const auto& k = Pick(state);
    auto frame = RandomFrame(2 * k.layout.secondBlock);
    std::vector<int16_t> pcm(2 * k.layout.samples16, 1234);
    for (auto _ : state) {
        k.shuffleStereo16(frame.data(), pcm.data(), k.layout.blockOffsets, k.layout.secondBlock);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * k.layout.samples16);
}
BENCHMARK(BM_ShuffleStereo16)->Arg(0)->Arg(1);

void BM_EncodeNonlinear12Pair(benchmark::State& state) {
    const auto& k = Pick(state);
    auto frame = RandomFrame(2 * k.layout.secondBlock);
    std::vector<int16_t> pcm(2 * k.layout.groups12);
    std::mt19937 rng(3);
    for (auto& v : pcm) v = static_cast<int16_t>(rng());
    for (auto _ : state) {
        k.encode12Pair(frame.data(), pcm.data(), k.layout.blockOffsets);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * k.layout.groups12);
}
BENCHMARK(BM_EncodeNonlinear12Pair)->Arg(0)->Arg(1);

void BM_ConcealStereo(benchmark::State& state) {
    std::vector<int16_t> pcm(2 * 1944, 5);
    for (auto _ : state) {
        ConcealStereo(pcm.data(), 1944, InvalidCode16Pair);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * 1944);
}
BENCHMARK(BM_ConcealStereo);

// A whole DV_AudioDec call on a 48 kHz stereo frame: pack reading, lock, kernel, concealment.
void BM_AudioDecStereo(benchmark::State& state) {
    const bool is625 = state.range(0) != 0;
    auto frame = RandomFrame(is625 ? 144000 : 120000);
    const uint8_t source[5] = {0x50, 0xD4, 0x00, static_cast<uint8_t>(is625 ? 0xE0 : 0xC0), 0x40};
    const uint8_t control[5] = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};
    std::copy(source, source + 5, frame.begin() + 4323);
    std::copy(control, control + 5, frame.begin() + 5603);
    std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
    DV_AudioParam p{};
    for (auto _ : state) {
        p.second_block = 0;
        benchmark::DoNotOptimize(DV_AudioDec(frame.data(), pcm.data(), &p));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AudioDecStereo)->Arg(0)->Arg(1);

}  // namespace
