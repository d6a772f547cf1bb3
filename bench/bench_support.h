// Frames, memory cases, copy bounds and result keeping for the benchmarks.
//
// A case says where the frames come from: hot is one frame, warm rotates 16
// distinct frames, DRAM cycles a 64 MB ring and walks a larger buffer after
// every pass so that no frame is cached when its turn comes. Every benchmark
// keeps its fastest ns per frame of the run here, so that a later one can
// report its ratio to the matching copy bound measured earlier.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "format/dif_layout.h"
#include "format/system_layout.h"
#include "tessivox.h"

namespace bench {

enum class Case { Hot, Warm, Dram };
inline constexpr Case Cases[] = {Case::Hot, Case::Warm, Case::Dram};
inline const char* CaseName(Case c) { return c == Case::Hot ? "hot" : c == Case::Warm ? "warm" : "dram"; }
inline const char* SystemName(int system) { return system == 0 ? "525" : "625"; }

// The audio arrangements a frame can carry, as DV_AudioEnc writes them.
enum class Audio { Stereo16, Mono16, Pair12, First12, Second12 };

// A sample stream of the system supplies the DIF block structure that a peer
// decoder checks; DV_AudioEnc then writes the audio data and AAUX packs.
std::vector<uint8_t> MakeFrame(int system, Audio audio);

// The frames of one case, all copies of `frame`.
class FrameSet {
public:
    FrameSet(const std::vector<uint8_t>& frame, Case c);
    size_t Count() const { return count_; }
    uint8_t* Frame(size_t i) { return storage_.data() + i * bytes_; }
    Case GetCase() const { return case_; }
    size_t FrameBytes() const { return bytes_; }

private:
    Case case_;
    size_t bytes_, count_;
    std::vector<uint8_t> storage_;
};

// Pushes the DRAM ring out of every cache level.
void EvictCaches();

// Walks the frames of a set once per `fn` call, frame after frame, timing
// only the calls; returns ns per frame. DRAM runs a fixed number of passes.
template <class Fn>
double RunFrames(benchmark::State& state, FrameSet& set, Fn&& fn) {
    using Clock = std::chrono::steady_clock;
    if (set.GetCase() == Case::Dram) {
        EvictCaches();
    }
    size_t i = 0;
    Clock::duration paused{};
    const auto start = Clock::now();
    for (auto _ : state) {
        fn(set.Frame(i));
        if (++i == set.Count()) {
            i = 0;
            if (set.GetCase() == Case::Dram) {
                state.PauseTiming();
                const auto p0 = Clock::now();
                EvictCaches();
                paused += Clock::now() - p0;
                state.ResumeTiming();
            }
        }
    }
    if (state.iterations() == 0) {
        return 0.0;
    }
    const auto elapsed = Clock::now() - start - paused;
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
}

// The fixed iteration count of a DRAM benchmark: three passes over the ring.
int64_t DramIterations(int system);

// Copy bounds: the 72-byte data runs of the audio DIF blocks of `blocks`
// channel blocks (2 = both, from the frame's start; 1 = the first) into or
// out of one contiguous buffer.
void GatherRuns(const uint8_t* frame, uint8_t* out, const tessivox::SystemLayout& l, int blocks);
void ScatterRuns(uint8_t* frame, const uint8_t* in, const tessivox::SystemLayout& l, int blocks);

std::string BoundKey(const char* bound, int system, Case c);
void Record(const std::string& key, double ns);
double Recorded(const std::string& key);  // 0 when not measured in this run

// Sets ns_per_frame and, when the bound was measured, the ratio to it.
void Report(benchmark::State& state, const std::string& key, double ns, const std::string& boundKey);

struct Row {
    std::string group, name, bound;  // bound: "" when none
};
const std::vector<Row>& TableRows();
void AddRow(const Row& row);

}  // namespace bench
