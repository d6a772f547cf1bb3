// The report's words, held once: the status of each frame entry and junk run,
// in the order the counts of a run are kept and printed.
#pragma once

#include <array>

namespace tessivox::stream {

enum class FrameStatus { Ok, Recovered, Borrowed, Silence, Truncated, Junk };

inline constexpr int StatusCount = 6;
inline constexpr std::array<const char*, StatusCount> StatusNames{"ok",      "recovered", "borrowed",
                                                                  "silence", "truncated", "junk"};
static_assert(static_cast<int>(FrameStatus::Junk) == StatusCount - 1);

constexpr const char* StatusName(FrameStatus status) { return StatusNames[static_cast<int>(status)]; }

}  // namespace tessivox::stream
