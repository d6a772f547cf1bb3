// 16-bit de-shuffle kernels: every sample position of one channel block (mono)
// or of both (stereo) into PCM, values unchanged.
//
// The Scan kernels de-shuffle the same way and also tell whether any of the
// first `count` samples (sample frames) equals the invalid code, the low half
// of `code` for mono and the first channel, the high half for the second
// channel, so that decoding skips concealment when nothing needs it.
//
// Every variant is Deshuffle16<System> of its instruction set's namespace
// (sse2, ssse3, avx2, neon); only the dispatch table names them.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "simd/isa.h"

namespace tessivox {

TESSIVOX_KERNEL_FAMILY(Deshuffle16,
    static void Mono(const uint8_t* block, int16_t* pcm, const int32_t* offsets);
    static void Stereo(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance);
    static bool ScanMono(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code);
    static bool ScanStereo(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                           int32_t count, uint32_t code);)

}  // namespace tessivox
