#include "stream/report/event_report.h"

#include "stream/report/vocabulary.h"

namespace tessivox::stream {
namespace {

std::string Frames(int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

}  // namespace

std::string EventCsv(const TimelineEvent& e) {
    std::string s = EventKindName(e.kind);
    if (e.frames > 0) return s + " frames=" + std::to_string(e.frames);
    if (e.kind == EventKind::RecordingStart) {
        s += e.recStart ? " rec_start" : " recorded_jump";
        if (!e.recordedTo.empty()) s += " recorded=" + e.recordedTo;
        return s;
    }
    s.append(" ").append(e.from.Text()).append(">").append(e.to.Text());
    if (e.kind == EventKind::TimecodeGap) {
        s += " missing=" + std::to_string(e.missing);
        if (e.filled >= 0) s += " filled=" + std::to_string(e.filled);
    }
    return s;
}

std::string EventText(const TimelineEvent& e) {
    std::string s = "frame " + std::to_string(e.frame) + ": ";
    switch (e.kind) {
        case EventKind::TimecodeGap:
            s += "timecode gap " + e.from.Text() + " -> " + e.to.Text() + ", " + Frames(e.missing) + " missing";
            if (e.filled > 0) s += " (" + Frames(e.filled) + " filled with silence)";
            if (e.filled == 0) s += " (too many to fill)";
            break;
        case EventKind::TimecodeBack:
            s += "timecode back " + e.from.Text() + " -> " + e.to.Text();
            break;
        case EventKind::RecordingStart:
            s += std::string("recording start (") + (e.recStart ? "REC START" : "recording date/time jumps") + ")";
            if (e.to.present) s += ", timecode " + e.to.Text();
            if (e.from.present) s += " after " + e.from.Text();
            if (!e.recordedTo.empty()) s += ", recorded " + e.recordedTo;
            if (!e.recordedFrom.empty()) s += " after " + e.recordedFrom;
            break;
        case EventKind::Silence:
            s += "silence for " + Frames(e.frames);
            break;
        case EventKind::Clipping:
            s += "clipping for " + Frames(e.frames) + ", " + std::to_string(e.clipped) + " samples clipped";
            break;
        case EventKind::DeadChannel:
            s += "channel " + std::to_string(e.channel + 1) + " silent while channel " +
                 std::to_string((e.channel ^ 1) + 1) + " is not, for " + Frames(e.frames);
            break;
        case EventKind::Polarity:
            s += "channels " + std::to_string(e.channel + 1) + " and " + std::to_string(e.channel + 2) +
                 " in opposite polarity for " + Frames(e.frames);
            break;
    }
    return s;
}

}  // namespace tessivox::stream
