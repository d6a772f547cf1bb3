// 16-bit shuffle kernels: PCM into every sample position of one channel block
// (mono) or both (stereo); -32768 is stored as -32767, never as the invalid code.
#pragma once

#include <cstdint>

namespace tessivox {

void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);

}  // namespace tessivox
