// The tape's timeline as the frames tell it, in stream order: where the
// timecode skips frames or runs back, and where a new recording starts (the
// REC START flag of the AAUX source control pack, or a recording date and time
// that jumps).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/analysis/frame_labels.h"

namespace tessivox::stream {

// The sound's events come from the QC detector (qc_events.h).
enum class EventKind { TimecodeGap, TimecodeBack, RecordingStart, Silence, Clipping, DeadChannel, Polarity };

struct TimelineEvent {
    int64_t frame = 0;  // the frame where it shows
    EventKind kind = EventKind::TimecodeGap;
    int system = 0;
    Timecode from, to;     // the timecodes on either side (from absent at a recording's first timecode)
    int64_t missing = 0;   // TimecodeGap: frames the timecode skipped
    int64_t filled = -1;   // TimecodeGap: frames given silence for them (--fill-gaps), -1 without
    bool recStart = false; // RecordingStart: the REC START flag said so
    std::string recordedFrom, recordedTo;  // RecordingStart: recording date and time on either side
    int64_t frames = 0;    // the sound's events: the frames the stretch lasts
    int channel = -1;      // DeadChannel: the silent channel; Polarity: the pair's first channel (from 0)
    int64_t clipped = 0;   // Clipping: samples clipped in the stretch
};

// What one frame says about the timeline.
struct FrameMarks {
    int64_t number = 0;
    int system = 0;
    Timecode tc;
    Recorded rec;
    int recSt = -1;  // REC ST of its own source control pack (0: a recording starts), -1 without one
};

// What the detector makes of one frame.
struct FrameTimeline {
    std::vector<TimelineEvent> events;
    // Timecode frames this frame adds to the span of its run of timecode: 0
    // without a timecode, 1 for a run's first frame, else the advance since the
    // last frame that had one (the frames a gap skipped included).
    int64_t timecodeAdvance = 0;
    bool newRun = false;  // the timecode starts a run here (first timecode, a back, a new recording)
};

// One instance per stream; frames in stream order. A frame that starts a
// recording reports its timecode change in the recording_start event, not as
// a gap or a back: a new recording may set its timecode anew.
class TimelineDetector {
public:
    FrameTimeline Frame(const FrameMarks& marks);

private:
    struct Last {
        int64_t number;
        int system;
        Timecode tc;
    };
    struct LastRecorded {
        int64_t number;
        int system;
        int64_t seconds;
        Recorded rec;
    };
    // A change of timecode from the last frame that had one to this frame's.
    TimelineEvent TimecodeEvent(EventKind kind, const FrameMarks& m) const;

    std::optional<Last> tc_;
    std::optional<LastRecorded> rec_;
    int recStBefore_ = -1;
};

// Seconds since 1970 of a recording date and time, or nullopt when either is absent.
std::optional<int64_t> RecordedSeconds(const Recorded& rec);
std::string RecordedText(const Recorded& rec);  // "YYYY-MM-DD HH:MM:SS", either part alone, or ""

}  // namespace tessivox::stream
