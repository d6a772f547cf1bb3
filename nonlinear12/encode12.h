// 12-bit encoders: compress PCM and fill the sample groups of one channel block,
// both sample places from pairs, or the first place from one channel with a count.
// Every variant is Encode12<System> of its instruction set's namespace.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "simd/isa.h"

namespace tessivox {

TESSIVOX_KERNEL_FAMILY(Encode12,
                       static void Pair(uint8_t* block, const int16_t* pcm, const int32_t* offsets);
                       static void First(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count);)

}  // namespace tessivox
