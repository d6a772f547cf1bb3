// 12-bit decoders: all sample groups of one channel block, expanded to 16 bits,
// as pairs (both sample places) or as one sample place alone.
#pragma once

#include <cstdint>

namespace tessivox {

void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);

}  // namespace tessivox
