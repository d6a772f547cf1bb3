// Timecode, recording and sound events in words: a CSV cell, a line for the terminal
// (report.cpp writes their JSON objects).
#pragma once

#include <string>

#include "stream/analysis/timeline_events.h"

namespace tessivox::stream {

std::string EventCsv(const TimelineEvent& e);   // "timecode_gap 00:00:02:09>00:00:02:11 missing=1"
std::string EventText(const TimelineEvent& e);  // "frame 5: timecode gap 00:00:02:09 -> 00:00:02:11, 1 frame missing"

}  // namespace tessivox::stream
