// 16-bit shuffle kernels: PCM into every sample position of one channel block
// (mono) or both (stereo); -32768 is stored as -32767, never as the invalid code.
// Vector variants carry the same names in a namespace per instruction set.
#pragma once

#include <cstdint>

namespace tessivox {

void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);

#if TESSIVOX_SIMD_X86
namespace sse2 {
void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
}  // namespace sse2
namespace ssse3 {
void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
}  // namespace ssse3
namespace avx2 {
void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
}  // namespace avx2
#endif

#if TESSIVOX_SIMD_NEON
namespace neon {
void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);
}  // namespace neon
#endif

}  // namespace tessivox
