// The report's words, held once: the status of each frame entry and junk run,
// in the order the counts of a run are kept and printed, and the names of the
// timeline's and the sound's event kinds.
#pragma once

#include <array>

#include "stream/analysis/timeline_events.h"

namespace tessivox::stream {

// Filled: a frame the file lacks but its timecode says was there (--fill-gaps).
// Lost: a run without DIF blocks in the file that spans a whole frame.
enum class FrameStatus { Ok, Recovered, Borrowed, Silence, Truncated, Junk, Filled, Lost };

inline constexpr int StatusCount = 8;
inline constexpr std::array<const char*, StatusCount> StatusNames{"ok",   "recovered", "borrowed", "silence",
                                                                  "truncated", "junk", "filled",   "lost"};
static_assert(static_cast<int>(FrameStatus::Lost) == StatusCount - 1);

constexpr const char* StatusName(FrameStatus status) { return StatusNames[static_cast<int>(status)]; }

inline constexpr int EventKindCount = 7;
inline constexpr std::array<const char*, EventKindCount> EventKindNames{
    "timecode_gap", "timecode_back", "recording_start", "silence", "clipping", "dead_channel", "polarity"};
static_assert(static_cast<int>(EventKind::Polarity) == EventKindCount - 1);

constexpr const char* EventKindName(EventKind kind) { return EventKindNames[static_cast<int>(kind)]; }

}  // namespace tessivox::stream
