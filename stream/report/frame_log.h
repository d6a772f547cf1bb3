// The report's record of each chunk as the run settles it: frame entries and
// junk runs (adjacent pieces of junk merged into one run), counted by status,
// with a line for each frame to check, and passed to the report writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/analysis/frame_analysis.h"
#include "stream/report/report.h"

namespace tessivox::stream {

class FrameLog {
public:
    // `report` may be null.
    FrameLog(ReportWriter* report, RunFacts& facts) : report_(report), facts_(facts) {}

    // A chunk that carries no audio: junk, a truncated frame (`status`
    // Truncated), or a frame without packs in a stream where no frame has any.
    // `events`: the timeline's events at that frame.
    void Chunk(const AnalyzedFrame& it, FrameStatus status, const std::vector<TimelineEvent>& events = {});
    // A frame whose audio was written: its own, borrowed packs' or silence.
    void Decoded(const AnalyzedFrame& it, FrameStatus status, int64_t borrowedFrom);
    // A frame the file lacks but its timecode says the tape had, given silence
    // (--fill-gaps): at the offset of the frame after the gap.
    void Filled(int64_t offset, int system, int sampleFrames, const Timecode& tc);
    // Ends the last junk run.
    void Finish();

private:
    void Report(const FrameRecord& r);
    void FlushJunk();
    void Counted(const FrameRecord& r);
    void Events(const std::vector<TimelineEvent>& events, FrameRecord& r);

    ReportWriter* report_;
    RunFacts& facts_;
    std::optional<FrameRecord> junk_;
};

// The frames-to-check line of a frame or junk run.
std::string Describe(const FrameRecord& r);

}  // namespace tessivox::stream
