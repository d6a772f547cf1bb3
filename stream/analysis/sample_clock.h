// How many sample frames each frame of a segment stands for: a frame with
// packs of its own carries its count; any other frame gets the nominal count
// of its place in the segment's cycle.
#pragma once

#include <cstdint>

#include "stream/analysis/segmenter.h"

namespace tessivox::stream {

class SampleClock {
public:
    // A new segment starts its cycle.
    void Restart() { phase_ = 0; }
    // The sample frames of the next frame in arrangement `a`: `own` when the
    // frame's packs give its count (own >= 0), else the nominal count.
    int Next(const Arrangement& a, int own);

private:
    int64_t phase_ = 0;
};

}  // namespace tessivox::stream
