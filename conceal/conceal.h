// Invalid-sample concealment: each sample equal to the invalid code becomes the
// last good sample of its channel (0 before the first). The code argument holds
// the first channel's code in its low half and the second's in its high half.
#pragma once

#include <cstdint>

namespace tessivox {

inline constexpr uint32_t InvalidCode16Pair = 0x80008000u;
inline constexpr uint32_t InvalidCode12Pair = 0x80408040u;

void ConcealMono(int16_t* pcm, int32_t count, uint32_t code);
void ConcealStereo(int16_t* pcm, int32_t count, uint32_t code);

#if TESSIVOX_SIMD_X86
namespace sse2 {
void ConcealMono(int16_t* pcm, int32_t count, uint32_t code);
void ConcealStereo(int16_t* pcm, int32_t count, uint32_t code);
}  // namespace sse2
#endif

#if TESSIVOX_SIMD_NEON
namespace neon {
void ConcealMono(int16_t* pcm, int32_t count, uint32_t code);
void ConcealStereo(int16_t* pcm, int32_t count, uint32_t code);
}  // namespace neon
#endif

}  // namespace tessivox
