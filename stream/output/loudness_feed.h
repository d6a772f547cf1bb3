// A segment's loudness measured as its audio goes by: the parts of one
// LoudnessMeter measurement, each fed by a thread of its own, in slices fixed
// whatever -j is, so that every run gives the same values. The sound files
// and info's measuring sink both measure through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/analysis/loudness.h"
#include "stream/output/ordered_worker.h"

namespace tessivox::stream {

class LoudnessFeed {
public:
    LoudnessFeed(int channels, int sampleRate);
    // Interleaved sample frames of the feed's channels, measured on the threads.
    void Push(const SampleBlock& block);
    // The same on the caller's thread, for audio read back (a file rewritten
    // with fewer channels); Push may not be mixed with it.
    void Add(const int16_t* interleaved, int64_t sampleFrames);
    // Waits for every block pushed: the loudness of all of them.
    Loudness Finish();

private:
    int channels_;
    std::vector<std::unique_ptr<LoudnessMeter>> meters_;
    // Last, so the threads stop before the meters they feed go.
    std::vector<std::unique_ptr<OrderedWorker>> workers_;
};

}  // namespace tessivox::stream
