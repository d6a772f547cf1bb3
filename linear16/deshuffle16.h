// 16-bit de-shuffle kernels: every sample position of one channel block (mono)
// or of both (stereo) into PCM, values unchanged.
#pragma once

#include <cstdint>

namespace tessivox {

void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);

}  // namespace tessivox
