// Outputs written in place (standard output, a FIFO, a device) take one sound
// file as it goes: there is no name beside them for a second segment. A run
// that writes to one learns first, from the packs alone, whether the input's
// audio changes, so that it can refuse before any audio is written.
#pragma once

#include <cstdint>
#include <string>

namespace tessivox::stream {

// Whether `input` can be read a second time: a regular file (raw DV or a container).
bool CanReadTwice(const std::string& input);

// The number of the first frame whose own packs start a second segment (the
// arrangement decoded with `pair` changes), or -1 when the whole input is one
// segment. Reads `input` once more; decodes no audio. Throws StreamError(Input)
// as DvInput::Open does.
int64_t FirstSegmentChange(const std::string& input, int pair);

}  // namespace tessivox::stream
