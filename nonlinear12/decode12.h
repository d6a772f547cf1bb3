// 12-bit decoders: all sample groups of one channel block, expanded to 16 bits,
// as pairs (both sample places) or as one sample place alone. The Scan forms
// also tell whether any of the first `count` sample frames holds the invalid
// code's sample (count clamped to the channel block). Vector variants carry
// the same names in a namespace per instruction set.
#pragma once

#include <cstdint>

namespace tessivox {

void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count);

#if TESSIVOX_SIMD_X86
namespace sse2 {
void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count);
}  // namespace sse2
namespace ssse3 {
void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count);
}  // namespace ssse3
namespace avx2 {
void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count);
}  // namespace avx2
#endif

#if TESSIVOX_SIMD_NEON
namespace neon {
void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count);
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm);
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm);
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count);
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count);
}  // namespace neon
#endif

}  // namespace tessivox
