// Labels a frame carries besides its audio: the subcode timecode (pack 0x13)
// and the recording date and time (VAUX packs 0x62/0x63, else AAUX 0x52/0x53).
#pragma once

#include <cstdint>
#include <string>

namespace tessivox::stream {

struct Timecode {
    bool present = false;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    std::string Text() const;  // HH:MM:SS:FF, or "" when absent
};

struct Recorded {
    std::string date;  // YYYY-MM-DD, or ""
    std::string time;  // HH:MM:SS, or ""
};

Timecode ReadTimecode(const uint8_t* frame, int system);
Recorded ReadRecorded(const uint8_t* frame, int system);
// Sample frames from midnight to the timecode at `rate`.
uint64_t TimecodeSamples(const Timecode& tc, int system, int rate);

}  // namespace tessivox::stream
