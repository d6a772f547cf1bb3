// The error census of a frame: invalid samples per channel, and audio DIF
// blocks whose data is one value repeated, counted apart for even and odd DIF
// sequences (a clogged head loses one of the two; tape damage hits both).
#pragma once

#include <cstdint>
#include <vector>

#include "stream/input/chunk_source.h"

namespace tessivox::stream {

inline constexpr int16_t Invalid16 = static_cast<int16_t>(0x8000);
inline constexpr int16_t Invalid12 = static_cast<int16_t>(0x8040);  // the 12-bit code 0x800, expanded

struct FilledBlocks {
    int even = 0, odd = 0;
    int value = -1;  // the repeated value of most filled blocks: a 16-bit word or a 12-bit code
};

// Invalid samples of each of `channels` interleaved channels over `frames` sample frames.
std::vector<int> CountInvalid(const int16_t* pcm, int frames, int channels, int16_t code);

// The audio DIF blocks of the channel blocks [firstBlock, lastBlock] of a frame
// of `system` whose 72 data bytes repeat one 16-bit word (twelveBit false) or
// one three-byte sample group; blocks the frame is missing are not counted.
FilledBlocks CountFilledBlocks(const uint8_t* frame, int system, int firstBlock, int lastBlock, bool twelveBit,
                               const MissingBlocks& missing = {});

}  // namespace tessivox::stream
