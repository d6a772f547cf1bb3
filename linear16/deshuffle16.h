// 16-bit de-shuffle kernels: every sample position of one channel block (mono)
// or of both (stereo) into PCM, values unchanged.
//
// The Scan kernels de-shuffle the same way and also tell whether any of the
// first `count` samples (sample frames) equals the invalid code, the low half of
// `code` for mono and the first channel, the high half for the second channel,
// so that decoding skips concealment when nothing needs it.
//
// Vector variants carry the same names in a namespace per instruction set
// (sse2, ssse3, avx2); only the dispatch table in api/ names them.
#pragma once

#include <cstdint>

namespace tessivox {

void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);

bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count,
                             uint32_t code);
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count,
                             uint32_t code);
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);

#if TESSIVOX_SIMD_X86
namespace sse2 {
void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
}  // namespace sse2
namespace ssse3 {
void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
}  // namespace ssse3
namespace avx2 {
void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
}  // namespace avx2
#endif

#if TESSIVOX_SIMD_NEON
namespace neon {
void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code);
}  // namespace neon
#endif

}  // namespace tessivox
