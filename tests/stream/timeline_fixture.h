// Labels written into fixture frames: the subcode timecode, the recording date
// and time of the VAUX packs, and the REC ST flag of the AAUX source control packs.
#pragma once

#include <cstdint>

#include "dv_fixture.h"

namespace fixture {

inline uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Every pack with `header` in the subcode and VAUX blocks of the frame.
template <class Write>
void ForEachLabelPack(Frame& frame, uint8_t header, Write write) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        uint8_t* seq = frame.data() + 12000 * s;
        for (int b = 1; b <= 2; ++b) {
            for (int j = 0; j < 6; ++j) {
                uint8_t* p = seq + 80 * b + 3 + 8 * j + 3;
                if (p[0] == header) write(p);
            }
        }
        for (int b = 3; b <= 5; ++b) {
            for (int j = 0; j < 15; ++j) {
                uint8_t* p = seq + 80 * b + 3 + 5 * j;
                if (p[0] == header) write(p);
            }
        }
    }
}

inline void SetTimecode(Frame& frame, int h, int m, int s, int f, bool dropFrame = false) {
    ForEachLabelPack(frame, 0x13, [&](uint8_t* p) {
        p[1] = static_cast<uint8_t>((p[1] & 0x80) | (dropFrame ? 0x40 : 0) | Bcd(f));
        p[2] = static_cast<uint8_t>((p[2] & 0x80) | Bcd(s));
        p[3] = static_cast<uint8_t>((p[3] & 0x80) | Bcd(m));
        p[4] = static_cast<uint8_t>((p[4] & 0xC0) | Bcd(h));
    });
}

// Timecode frame n of a run (25 or 30 labels a second, no drop frame).
inline void SetTimecodeFrame(Frame& frame, int64_t n) {
    const int rate = FrameSequences(frame) == 10 ? 30 : 25;
    SetTimecode(frame, static_cast<int>(n / rate / 3600), static_cast<int>(n / rate / 60 % 60),
                static_cast<int>(n / rate % 60), static_cast<int>(n % rate));
}

inline void SetRecorded(Frame& frame, int year, int month, int day, int h, int m, int s) {
    ForEachLabelPack(frame, 0x62, [&](uint8_t* p) {
        p[2] = static_cast<uint8_t>((p[2] & 0xC0) | Bcd(day));
        p[3] = static_cast<uint8_t>((p[3] & 0xE0) | Bcd(month));
        p[4] = Bcd(year % 100);
    });
    ForEachLabelPack(frame, 0x63, [&](uint8_t* p) {
        p[2] = static_cast<uint8_t>((p[2] & 0x80) | Bcd(s));
        p[3] = static_cast<uint8_t>((p[3] & 0x80) | Bcd(m));
        p[4] = static_cast<uint8_t>((p[4] & 0xC0) | Bcd(h));
    });
}

// REC ST 0 in the source control packs of both channel blocks: a recording starts here.
inline void SetRecStart(Frame& frame) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        uint8_t& pc2 = frame[SourcePackOffset(s) + 1280 + 3 + 2];
        pc2 = static_cast<uint8_t>(pc2 & 0x7F);
    }
}

}  // namespace fixture
