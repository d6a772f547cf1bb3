// Invalid-sample concealment: each sample equal to the invalid code becomes the
// last good sample of its channel (0 before the first). The code argument holds
// the first channel's code in its low half and the second's in its high half.
// Every variant is Conceal of its instruction set's namespace.
#pragma once

#include <cstdint>

#include "simd/isa.h"

namespace tessivox {

inline constexpr uint32_t InvalidCode16Pair = 0x80008000u;
inline constexpr uint32_t InvalidCode12Pair = 0x80408040u;

#define TESSIVOX_DECLARE_CONCEAL                                        \
    struct Conceal {                                                    \
        static void Mono(int16_t* pcm, int32_t count, uint32_t code);   \
        static void Stereo(int16_t* pcm, int32_t count, uint32_t code); \
    };

TESSIVOX_DECLARE_CONCEAL
TESSIVOX_IN_ISA_NAMESPACES(TESSIVOX_DECLARE_CONCEAL)

}  // namespace tessivox
