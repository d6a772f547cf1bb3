// Where the caller takes a run's audio in memory.
#pragma once

#include <cstdint>

namespace tessivox::stream {

// The audio of a run held in memory: each segment's interleaved sample frames
// (segment numbered from 1), in the order the run writes them.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void Write(int segment, int channels, const int16_t* interleaved, int64_t sampleFrames) = 0;
};

}  // namespace tessivox::stream
