// The frame assembler over 64 MB of DV held in memory: frames whose blocks all
// lie in place (the fast path checks their 1500 or 1800 IDs), and the same
// stream with a hole, inserted junk and fill every few frames (the block walk),
// beside the header-block finder the encoder still uses.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stream/input/frame_assembler.h"
#include "stream/input/frame_finder.h"

namespace {

namespace ts = tessivox::stream;

std::vector<uint8_t> Stream(const char* sample, bool damaged) {
    std::ifstream in(std::string(TESSIVOX_SAMPLES) + "/" + sample, std::ios::binary);
    const std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> out;
    for (int k = 0; out.size() < (size_t{64} << 20); ++k) {
        out.insert(out.end(), one.begin(), one.end());
        if (!damaged) continue;
        const size_t at = out.size() - one.size();
        const auto hole = out.begin() + static_cast<std::ptrdiff_t>(at + 72000);
        out.erase(hole, hole + 4000);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at + 300033), 777, 0x5A);
        std::memset(out.data() + at + 500000, 0, 20000);
    }
    return out;
}

template <class Finder>
void Run(benchmark::State& state, const char* sample, bool damaged) {
    const std::vector<uint8_t> bytes = Stream(sample, damaged);
    int64_t chunks = 0;
    for (auto _ : state) {
        Finder f(bytes.data(), bytes.size());
        ts::Chunk c;
        while (f.Next(c)) {
            benchmark::DoNotOptimize(c.bytes);
            ++chunks;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["chunks"] = benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kAvgIterations);
}

void BM_AssembleInPlace625(benchmark::State& s) { Run<ts::FrameAssembler>(s, "pal-32k-stereo.dv", false); }
void BM_AssembleInPlace525(benchmark::State& s) { Run<ts::FrameAssembler>(s, "ntsc-48k-stereo.dv", false); }
void BM_AssembleDamaged625(benchmark::State& s) { Run<ts::FrameAssembler>(s, "pal-32k-stereo.dv", true); }
void BM_HeaderFinder625(benchmark::State& s) { Run<ts::FrameFinder>(s, "pal-32k-stereo.dv", false); }

BENCHMARK(BM_AssembleInPlace625)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleInPlace525)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleDamaged625)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderFinder625)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
