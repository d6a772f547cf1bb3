#include "stream/analysis/frame_labels.h"

#include <array>
#include <initializer_list>

#include "format/dif_layout.h"
#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

// A BCD byte under `mask`, or -1 when a digit is out of range.
int Bcd(uint8_t byte, uint8_t mask) {
    const int v = byte & mask;
    if ((v & 0x0F) > 9) return -1;
    return (v >> 4) * 10 + (v & 0x0F);
}

// The subcode packs of each sequence in turn (subcode blocks 1 and 2, six sync
// blocks of three ID bytes and a pack each); `done` after a sequence ends the walk.
template <class Visit, class Done>
void ForEachSubcodePack(const uint8_t* frame, int system, Visit visit, Done done) {
    const int sequences = 2 * LayoutFor(system).sequences;
    for (int s = 0; s < sequences; ++s) {
        const uint8_t* seq = frame + SequenceBytes * s;
        for (int b = 1; b <= 2; ++b) {
            for (int j = 0; j < 6; ++j) visit(seq + DifBlockBytes * b + 3 + 8 * j + 3, s);
        }
        if (done()) return;
    }
}

template <class Visit>
bool ForEachPack(const uint8_t* frame, int system, Visit visit) {
    const int sequences = 2 * LayoutFor(system).sequences;
    for (int s = 0; s < sequences; ++s) {
        const uint8_t* seq = frame + SequenceBytes * s;
        // Subcode blocks 1 and 2: six sync blocks of three ID bytes and a pack.
        for (int b = 1; b <= 2; ++b) {
            for (int j = 0; j < 6; ++j) {
                if (visit(seq + DifBlockBytes * b + 3 + 8 * j + 3)) return true;
            }
        }
        // VAUX blocks 3..5: fifteen packs each.
        for (int b = 3; b <= 5; ++b) {
            for (int j = 0; j < 15; ++j) {
                if (visit(seq + DifBlockBytes * b + 3 + 5 * j)) return true;
            }
        }
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            if (visit(seq + AudioBlockStart + AudioBlockStride * k + PackHeaderByte)) return true;
        }
    }
    return false;
}

// Values 0..99 as two digits each, `sep` between them.
std::string Digits(std::initializer_list<int> values, char sep) {
    std::string s;
    for (const int v : values) {
        if (!s.empty()) s += sep;
        s += static_cast<char>('0' + v / 10);
        s += static_cast<char>('0' + v % 10);
    }
    return s;
}

void DateOf(const uint8_t* p, Recorded& r) {
    const int day = Bcd(p[2], 0x3F), month = Bcd(p[3], 0x1F), year = Bcd(p[4], 0xFF);
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return;
    r.hasDate = true;
    r.year = year < 70 ? 2000 + year : 1900 + year;
    r.month = month;
    r.day = day;
}

void TimeOf(const uint8_t* p, Recorded& r) {
    const int s = Bcd(p[2], 0x7F), m = Bcd(p[3], 0x7F), h = Bcd(p[4], 0x3F);
    if (s < 0 || s > 59 || m < 0 || m > 59 || h < 0 || h > 23) return;
    r.hasTime = true;
    r.hours = h;
    r.minutes = m;
    r.seconds = s;
}

}  // namespace

std::string Timecode::Text() const {
    if (!present) return "";
    return Digits({hours, minutes, seconds, frames}, ':');
}

std::string Recorded::Date() const {
    if (!hasDate) return "";
    return std::to_string(year / 100) + Digits({year % 100, month, day}, '-');
}

std::string Recorded::Time() const { return hasTime ? Digits({hours, minutes, seconds}, ':') : ""; }

// Every sequence carries copies of the timecode pack. The value most valid copies
// hold wins (the first seen on a tie), so a misread copy, or a sequence of them,
// does not make the timecode jump; the walk ends early once two sequences agree
// and none disagrees.
Timecode ReadTimecode(const uint8_t* frame, int system) {
    struct Candidate {
        Timecode tc;
        int votes, sequences, lastSequence;
    };
    std::array<Candidate, 8> seen{};
    size_t distinct = 0;
    ForEachSubcodePack(
        frame, system,
        [&](const uint8_t* p, int sequence) {
            if (p[0] != 0x13) return;
            const int f = Bcd(p[1], 0x3F), s = Bcd(p[2], 0x7F), m = Bcd(p[3], 0x7F), h = Bcd(p[4], 0x3F);
            if (f < 0 || f > 29 || s < 0 || s > 59 || m < 0 || m > 59 || h < 0 || h > 23) return;
            const Timecode tc{true, h, m, s, f, system == 0 && (p[1] & 0x40) != 0};
            for (size_t i = 0; i < distinct; ++i) {
                Candidate& c = seen[i];
                const Timecode& o = c.tc;
                if (o.hours == h && o.minutes == m && o.seconds == s && o.frames == f && o.dropFrame == tc.dropFrame) {
                    ++c.votes;
                    if (c.lastSequence != sequence) ++c.sequences;
                    c.lastSequence = sequence;
                    return;
                }
            }
            if (distinct < seen.size()) seen[distinct++] = {tc, 1, 1, sequence};
        },
        [&] { return distinct == 1 && seen[0].sequences >= 2; });
    size_t best = 0;
    for (size_t i = 1; i < distinct; ++i) {
        if (seen[i].votes > seen[best].votes) best = i;
    }
    return distinct == 0 ? Timecode{} : seen[best].tc;
}

Recorded ReadRecorded(const uint8_t* frame, int system) {
    Recorded r;
    for (const uint8_t base : {uint8_t{0x60}, uint8_t{0x50}}) {
        ForEachPack(frame, system, [&](const uint8_t* p) {
            if (!r.hasDate && p[0] == base + 2) DateOf(p, r);
            if (!r.hasTime && p[0] == base + 3) TimeOf(p, r);
            return r.hasDate && r.hasTime;
        });
    }
    return r;
}

namespace {

// Drop-frame 525/60 timecode: ten minutes hold 17982 frames, a minute other
// than every tenth 1798 (its labels 00 and 01 skipped).
constexpr int64_t TenMinutesDf = 17982, MinuteDf = 1798;

}  // namespace

int64_t TimecodeFrames(const Timecode& tc, int system) {
    if (!tc.present) return 0;
    const int64_t rate = system == 0 ? 30 : 25;
    const int64_t minutes = int64_t{tc.hours} * 60 + tc.minutes;
    const int64_t nominal = (minutes * 60 + tc.seconds) * rate + tc.frames;
    if (system != 0 || !tc.dropFrame) return nominal;
    return nominal - 2 * (minutes - minutes / 10);
}

int64_t TimecodeDayFrames(int system, bool dropFrame) {
    if (system != 0) return int64_t{24} * 3600 * 25;
    return dropFrame ? 24 * 6 * TenMinutesDf : int64_t{24} * 3600 * 30;
}

Timecode TimecodeAt(int64_t frames, int system, bool dropFrame) {
    const int64_t day = TimecodeDayFrames(system, dropFrame);
    int64_t n = ((frames % day) + day) % day;
    const bool df = system == 0 && dropFrame;
    if (df) {
        const int64_t tens = n / TenMinutesDf, rest = n % TenMinutesDf;
        n += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / MinuteDf) : 0);
    }
    const int64_t rate = system == 0 ? 30 : 25;
    Timecode tc;
    tc.present = true;
    tc.dropFrame = df;
    tc.frames = static_cast<int>(n % rate);
    n /= rate;
    tc.seconds = static_cast<int>(n % 60);
    n /= 60;
    tc.minutes = static_cast<int>(n % 60);
    tc.hours = static_cast<int>(n / 60);
    return tc;
}

uint64_t TimecodeSamples(const Timecode& tc, int system, int rate) {
    if (!tc.present) return 0;
    const auto frames = static_cast<uint64_t>(TimecodeFrames(tc, system));
    return system == 0 ? frames * static_cast<uint64_t>(rate) * 1001 / 30000 : frames * static_cast<uint64_t>(rate) / 25;
}

}  // namespace tessivox::stream
