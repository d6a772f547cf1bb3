// The kernels of each system gathered in constant tables, so that the entry
// points choose by system and arrangement without copies per system.
#pragma once

#include <cstdint>

#include "interface/geometry.h"
#include "linear16/block_offsets.h"
#include "linear16/deshuffle16.h"
#include "linear16/shuffle16.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/encode12.h"

namespace tessivox {

struct SystemKernels {
    int32_t secondBlock;  // distance of the second channel block
    int32_t samples16;    // sample frames a 16-bit kernel converts
    int32_t groups12;     // sample groups a 12-bit kernel converts
    const int32_t* offsets;
    void (*deshuffleMono16)(const uint8_t*, int16_t*, const int32_t*);
    void (*deshuffleStereo16)(const uint8_t*, int16_t*, const int32_t*, int32_t);
    void (*decode12Pair)(const uint8_t*, int16_t*);
    void (*decode12First)(const uint8_t*, int16_t*);
    void (*decode12Second)(const uint8_t*, int16_t*);
    void (*shuffleMono16)(uint8_t*, const int16_t*, const int32_t*);
    void (*shuffleStereo16)(uint8_t*, const int16_t*, const int32_t*, int32_t);
    void (*encode12Pair)(uint8_t*, const int16_t*, const int32_t*);
    void (*encode12First)(uint8_t*, const int16_t*, const int32_t*, int32_t);
};

inline constexpr SystemKernels Kernels525{
    System525::SecondBlock,      System525::Samples16,      System525::Groups12,
    BlockOffsets525.data(),      DeshuffleMono16_525,       DeshuffleStereo16_525,
    DecodeNonlinear12Pair_525,   DecodeNonlinear12First_525, DecodeNonlinear12Second_525,
    ShuffleMono16_525,           ShuffleStereo16_525,       EncodeNonlinear12Pair_525,
    EncodeNonlinear12First_525,
};

inline constexpr SystemKernels Kernels625{
    System625::SecondBlock,      System625::Samples16,      System625::Groups12,
    BlockOffsets625.data(),      DeshuffleMono16_625,       DeshuffleStereo16_625,
    DecodeNonlinear12Pair_625,   DecodeNonlinear12First_625, DecodeNonlinear12Second_625,
    ShuffleMono16_625,           ShuffleStereo16_625,       EncodeNonlinear12Pair_625,
    EncodeNonlinear12First_625,
};

// system 0 is 525/60; every other value is 625/50.
constexpr const SystemKernels& KernelsFor(int32_t system) { return system == 0 ? Kernels525 : Kernels625; }

}  // namespace tessivox
