// 16-bit shuffle kernels: PCM into every sample position of one channel block
// (mono) or both (stereo); -32768 is stored as -32767, never as the invalid
// code. Every variant is Shuffle16<System> of its instruction set's namespace.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "simd/isa.h"

namespace tessivox {

TESSIVOX_KERNEL_FAMILY(Shuffle16,
    static void Mono(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
    static void Stereo(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance);)

}  // namespace tessivox
