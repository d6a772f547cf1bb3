// Labels a frame carries besides its audio: the subcode timecode (pack 0x13)
// and the recording date and time (VAUX packs 0x62/0x63, else AAUX 0x52/0x53).
#pragma once

#include <cstdint>
#include <string>

namespace tessivox::stream {

struct Timecode {
    bool present = false;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;    // 525/60 DF flag: labels 00 and 01 skipped each minute but every tenth
    std::string Text() const;  // HH:MM:SS:FF, or "" when absent
};

// Kept as numbers: the texts are made only where something prints or writes them.
struct Recorded {
    bool hasDate = false, hasTime = false;
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    std::string Date() const;  // YYYY-MM-DD, or "" without a date
    std::string Time() const;  // HH:MM:SS, or "" without a time
    bool SameDate(const Recorded& o) const {
        return hasDate == o.hasDate && (!hasDate || (year == o.year && month == o.month && day == o.day));
    }
};

Timecode ReadTimecode(const uint8_t* frame, int system);
Recorded ReadRecorded(const uint8_t* frame, int system);
// Frames from midnight to the timecode (drop-frame labels counted as such), and back.
int64_t TimecodeFrames(const Timecode& tc, int system);
Timecode TimecodeAt(int64_t frames, int system, bool dropFrame);
// Frames in a day of timecode: where the count wraps.
int64_t TimecodeDayFrames(int system, bool dropFrame);
// Sample frames from midnight to the timecode at `rate`: its frame count times
// the frame duration (1001/30000 s in 525/60, 1/25 s in 625/50).
uint64_t TimecodeSamples(const Timecode& tc, int system, int rate);

}  // namespace tessivox::stream
