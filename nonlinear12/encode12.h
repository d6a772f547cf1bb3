// 12-bit encoders: compress PCM and fill the sample groups of one channel block,
// both sample places from pairs, or the first place from one channel with a count.
// Vector variants carry the same names in a namespace per instruction set.
#pragma once

#include <cstdint>

namespace tessivox {

void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);

#if TESSIVOX_SIMD_X86
namespace sse2 {
void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
}  // namespace sse2
namespace ssse3 {
void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
}  // namespace ssse3
namespace avx2 {
void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
}  // namespace avx2
#endif

#if TESSIVOX_SIMD_NEON
namespace neon {
void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);
}  // namespace neon
#endif

}  // namespace tessivox
