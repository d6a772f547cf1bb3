// --errors interpolate between the frame settler and the sink: frames go into a
// SampleInterpolator and come out whole, in order, once every sample of theirs
// is settled, each with its own invalid counts and emphasis flag, so the sink
// still sees one write per frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "stream/analysis/sample_interpolator.h"
#include "stream/output/audio_sink.h"

namespace tessivox::stream {

class InterpolatedFrames {
public:
    // A frame whose samples are all settled (null invalid for silence put in), and its emphasis flag.
    using Out = std::function<void(int16_t* pcm, int sampleFrames, const int* invalid, bool emphasis)>;

    InterpolatedFrames(int channels, int16_t code, int64_t maxHeld)
        : channels_(channels), samples_(channels, code, maxHeld) {}
    void Push(const FrameAudio& audio, bool emphasis, const Out& out);
    // The end of the segment: every frame held comes out.
    void Flush(const Out& out);

private:
    struct Held {
        int sampleFrames;
        bool silence;
        std::vector<int> invalid;
        bool emphasis;
    };
    void Release(const Out& out);

    int channels_;
    SampleInterpolator samples_;
    std::deque<Held> frames_;
    std::vector<int16_t> settled_;
    size_t used_ = 0;  // sample values of settled_ already given out
};

}  // namespace tessivox::stream
