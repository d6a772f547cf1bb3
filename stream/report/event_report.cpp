#include "stream/report/event_report.h"

#include "stream/report/vocabulary.h"

namespace tessivox::stream {
namespace {

std::string Frames(int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

}  // namespace

std::string EventCsv(const TimelineEvent& e) {
    std::string s = EventKindName(e.kind);
    if (e.kind == EventKind::RecordingStart) {
        s += e.recStart ? " rec_start" : " recorded_jump";
        if (!e.recordedTo.empty()) s += " recorded=" + e.recordedTo;
        return s;
    }
    s += " " + e.from.Text() + ">" + e.to.Text();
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
    }
    return s;
}

}  // namespace tessivox::stream
