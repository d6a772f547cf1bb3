#include "stream/analysis/timeline_events.h"

#include <array>

namespace tessivox::stream {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Whole seconds that `frames` frames of `system` last, rounded up.
int64_t FramesSeconds(int64_t frames, int system) {
    const int64_t num = system == 0 ? 1001 : 1000, den = system == 0 ? 30000 : 25000;
    return (frames * num + den - 1) / den;
}

}  // namespace

std::optional<int64_t> RecordedSeconds(const Recorded& rec) {
    if (!rec.hasDate || !rec.hasTime) return std::nullopt;
    return DaysFromCivil(rec.year, rec.month, rec.day) * 86400 + rec.hours * 3600 + rec.minutes * 60 + rec.seconds;
}

std::string RecordedText(const Recorded& rec) {
    if (!rec.hasDate || !rec.hasTime) return rec.Date() + rec.Time();
    return rec.Date() + " " + rec.Time();
}

TimelineEvent TimelineDetector::TimecodeEvent(EventKind kind, const FrameMarks& m) const {
    TimelineEvent e;
    e.frame = m.number;
    e.kind = kind;
    e.system = m.system;
    e.from = tc_->tc;
    e.to = m.tc;
    return e;
}

FrameTimeline TimelineDetector::Frame(const FrameMarks& m) {
    FrameTimeline out;
    TimelineEvent start;
    start.frame = m.number;
    start.kind = EventKind::RecordingStart;
    start.system = m.system;
    bool starts = false;
    if (m.recSt == 0 && recStBefore_ != 0) {
        starts = true;
        start.recStart = true;
    }
    if (m.recSt >= 0) recStBefore_ = m.recSt;

    // The timecode against the last frame that carried one: it should advance by
    // the frames the file holds between them.
    const bool continues = m.tc.present && tc_ && tc_->system == m.system;
    int64_t advance = 0, missing = 0;
    bool back = false;
    if (continues) {
        const int64_t day = TimecodeDayFrames(m.system, m.tc.dropFrame);
        const int64_t diff = TimecodeFrames(m.tc, m.system) - TimecodeFrames(tc_->tc, m.system);
        advance = ((diff % day) + day) % day;
        const int64_t elapsed = m.number - tc_->number;
        if (advance > elapsed && advance <= day / 2) {
            missing = advance - elapsed;
        } else if (advance != elapsed) {
            back = true;
        }
    }

    // A recording date and time should advance with the tape, to within the
    // second it is written in.
    const std::optional<int64_t> seconds = RecordedSeconds(m.rec);
    if (seconds && rec_ && rec_->system == m.system) {
        const int64_t delta = *seconds - rec_->seconds;
        const int64_t allowed = FramesSeconds(m.number - rec_->number + missing, m.system) + 1;
        if (delta < 0 || delta > allowed) {
            starts = true;
            start.recordedFrom = RecordedText(rec_->rec);
        }
    }

    if (starts) {
        if (tc_ && tc_->system == m.system) start.from = tc_->tc;
        start.to = m.tc;
        start.recordedTo = RecordedText(m.rec);
        if (start.recordedFrom.empty() && rec_) start.recordedFrom = RecordedText(rec_->rec);
        out.events.push_back(start);
        out.newRun = m.tc.present;
        out.timecodeAdvance = m.tc.present ? 1 : 0;
    } else if (!m.tc.present) {
        out.timecodeAdvance = 0;
    } else if (!continues || back) {
        out.newRun = true;
        out.timecodeAdvance = 1;
        if (back) out.events.push_back(TimecodeEvent(EventKind::TimecodeBack, m));
    } else {
        out.timecodeAdvance = advance;
        if (missing > 0) {
            TimelineEvent e = TimecodeEvent(EventKind::TimecodeGap, m);
            e.missing = missing;
            out.events.push_back(e);
        }
    }

    if (m.tc.present) tc_ = Last{m.number, m.system, m.tc};
    if (seconds) rec_ = LastRecorded{m.number, m.system, *seconds, m.rec};
    return out;
}

}  // namespace tessivox::stream
