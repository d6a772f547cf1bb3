// 16-bit shuffle kernels: PCM into every sample position of one channel block
// (mono) or both (stereo); -32768 is stored as -32767, never as the invalid
// code. Every variant is Shuffle16<System> of its instruction set's namespace.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "simd/isa.h"

namespace tessivox {

#define TESSIVOX_DECLARE_SHUFFLE16                                                                        \
    template <class System>                                                                               \
    struct Shuffle16 {                                                                                    \
        static void Mono(uint8_t* block, const int16_t* pcm, const int32_t* offsets);                     \
        static void Stereo(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance); \
    };                                                                                                    \
    TESSIVOX_EXTERN_SYSTEMS(Shuffle16)

TESSIVOX_DECLARE_SHUFFLE16
TESSIVOX_IN_ISA_NAMESPACES(TESSIVOX_DECLARE_SHUFFLE16)

}  // namespace tessivox
