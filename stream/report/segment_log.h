// The report's record of each segment: its frames and sample frames as they are
// written, and the samples its frames stand for.
#pragma once

#include <vector>

#include "stream/analysis/segmenter.h"
#include "stream/analysis/timeline_events.h"
#include "stream/report/report.h"

namespace tessivox::stream {

class SegmentLog {
public:
    void Open(const Arrangement& arr, int64_t firstFrame, bool deemphasised);
    void Frame(int64_t number, int sampleFrames, bool emphasis);
    // A frame the file lacks, given silence (--fill-gaps).
    void Filled(int sampleFrames);
    // The sound of a frame of the open segment.
    void Sound(const FrameQc& q);
    // The span of the segment's timecode: each run of timecode from its first
    // frame to its last, a gap's missing frames included.
    void Timecode(const FrameTimeline& t, int system);
    void Close();
    int OpenIndex() const { return open_.index; }
    std::vector<SegmentRecord>& Segments() { return segments_; }

private:
    SegmentRecord open_;
    bool isOpen_ = false;
    std::vector<SegmentRecord> segments_;
};

}  // namespace tessivox::stream
