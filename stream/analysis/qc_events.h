// The sound's events over a stream of measured frames, in stream order:
// silence (every channel below -60 dBFS for at least 2 s), clipping (frames in
// a row with clipped samples), a dead channel (one channel of a pair below
// -60 dBFS for at least 2 s while the other is not) and reversed polarity (a
// pair whose correlation stays below -0.5 for at least 1 s). A stretch ends at
// a frame that breaks it, at a frame number that does not follow, and at Break.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/analysis/frame_qc.h"
#include "stream/analysis/timeline_events.h"

namespace tessivox::stream {

inline constexpr double SilenceSeconds = 2.0;
inline constexpr double PolaritySeconds = 1.0;
inline constexpr double PolarityCorrelation = -0.5;

class QcDetector {
public:
    // Frame `number` of `samples` sample frames at `sampleRate`, measured as `q`.
    void Frame(int64_t number, const FrameQc& q, int samples, int sampleRate);
    // Ends every stretch going on (a segment ends, a frame without audio of its own).
    void Break();
    // The events ended so far, each at its stretch's first frame.
    std::vector<TimelineEvent>& Events() { return events_; }

private:
    struct Stretch {
        int64_t first = -1, last = -1;
        int64_t samples = 0, clipped = 0;
    };
    void Extend(Stretch& s, bool on, int64_t number, int samples, int64_t clipped, EventKind kind, int channel,
                double minSeconds);
    void End(Stretch& s, EventKind kind, int channel, double minSeconds);

    int sampleRate_ = 48000;
    Stretch silence_, clipping_, dead_[MaxLevelChannels], polarity_[MaxLevelChannels / 2];
    std::vector<TimelineEvent> events_;
};

}  // namespace tessivox::stream
