// The audio DIF blocks a frame is missing carry the invalid code in every
// sample, so that decoding counts and conceals them like any invalid sample.
#pragma once

#include <cstdint>

#include "stream/input/chunk_source.h"

namespace tessivox::stream {

// Writes 0x8000 words (16-bit) or sample groups of two 0x800 codes (12-bit) into
// data bytes 8..79 of each missing audio DIF block of `frame`.
void MarkMissingAudio(uint8_t* frame, int system, const MissingBlocks& missing, bool twelveBit);

}  // namespace tessivox::stream
