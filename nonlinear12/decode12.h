// 12-bit decoders: all sample groups of one channel block, expanded to 16 bits,
// as pairs (both sample places) or as one sample place alone. The Scan forms
// also tell whether any of the first `count` sample frames holds the invalid
// code's sample (count clamped to the channel block). Every variant is
// Decode12<System> of its instruction set's namespace.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "simd/isa.h"

namespace tessivox {

TESSIVOX_KERNEL_FAMILY(Decode12,
                       static void Pair(const uint8_t* block, int16_t* pcm);
                       static void First(const uint8_t* block, int16_t* pcm);
                       static void Second(const uint8_t* block, int16_t* pcm);
                       static bool ScanPair(const uint8_t* block, int16_t* pcm, int32_t count);
                       static bool ScanFirst(const uint8_t* block, int16_t* pcm, int32_t count);
                       static bool ScanSecond(const uint8_t* block, int16_t* pcm, int32_t count);)

}  // namespace tessivox
