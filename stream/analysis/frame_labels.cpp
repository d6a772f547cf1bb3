#include "stream/analysis/frame_labels.h"

#include <cstdio>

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

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DateOf(const uint8_t* p) {
    const int day = Bcd(p[2], 0x3F), month = Bcd(p[3], 0x1F), year = Bcd(p[4], 0xFF);
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return "";
    return std::to_string(year < 70 ? 2000 + year : 1900 + year) + "-" + Two(month) + "-" + Two(day);
}

std::string TimeOf(const uint8_t* p) {
    const int s = Bcd(p[2], 0x7F), m = Bcd(p[3], 0x7F), h = Bcd(p[4], 0x3F);
    if (s < 0 || s > 59 || m < 0 || m > 59 || h < 0 || h > 23) return "";
    return Two(h) + ":" + Two(m) + ":" + Two(s);
}

}  // namespace

std::string Timecode::Text() const {
    if (!present) return "";
    return Two(hours) + ":" + Two(minutes) + ":" + Two(seconds) + ":" + Two(frames);
}

Timecode ReadTimecode(const uint8_t* frame, int system) {
    Timecode tc;
    ForEachPack(frame, system, [&](const uint8_t* p) {
        if (p[0] != 0x13) return false;
        const int f = Bcd(p[1], 0x3F), s = Bcd(p[2], 0x7F), m = Bcd(p[3], 0x7F), h = Bcd(p[4], 0x3F);
        if (f < 0 || f > 29 || s < 0 || s > 59 || m < 0 || m > 59 || h < 0 || h > 23) return false;
        tc = {true, h, m, s, f};
        return true;
    });
    return tc;
}

Recorded ReadRecorded(const uint8_t* frame, int system) {
    Recorded r;
    for (const uint8_t base : {uint8_t{0x60}, uint8_t{0x50}}) {
        ForEachPack(frame, system, [&](const uint8_t* p) {
            if (r.date.empty() && p[0] == base + 2) r.date = DateOf(p);
            if (r.time.empty() && p[0] == base + 3) r.time = TimeOf(p);
            return !r.date.empty() && !r.time.empty();
        });
    }
    return r;
}

uint64_t TimecodeSamples(const Timecode& tc, int system, int rate) {
    if (!tc.present) return 0;
    const uint64_t seconds = static_cast<uint64_t>(tc.hours) * 3600 + tc.minutes * 60 + tc.seconds;
    const uint64_t frameSamples = system == 0 ? static_cast<uint64_t>(tc.frames) * rate * 1001 / 30000
                                              : static_cast<uint64_t>(tc.frames) * rate / 25;
    return seconds * rate + frameSamples;
}

}  // namespace tessivox::stream
