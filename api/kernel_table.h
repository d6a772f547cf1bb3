// The kernels of each system gathered in constant tables beside the system's
// layout, so that an entry point chooses one value per call and no copies per
// system exist.
#pragma once

#include <cstdint>

#include "format/system_layout.h"
#include "linear16/deshuffle16.h"
#include "linear16/shuffle16.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/encode12.h"

namespace tessivox {

struct SystemKernels {
    const SystemLayout& layout;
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
    Layout525,
    DeshuffleMono16_525,
    DeshuffleStereo16_525,
    DecodeNonlinear12Pair_525,
    DecodeNonlinear12First_525,
    DecodeNonlinear12Second_525,
    ShuffleMono16_525,
    ShuffleStereo16_525,
    EncodeNonlinear12Pair_525,
    EncodeNonlinear12First_525,
};

inline constexpr SystemKernels Kernels625{
    Layout625,
    DeshuffleMono16_625,
    DeshuffleStereo16_625,
    DecodeNonlinear12Pair_625,
    DecodeNonlinear12First_625,
    DecodeNonlinear12Second_625,
    ShuffleMono16_625,
    ShuffleStereo16_625,
    EncodeNonlinear12Pair_625,
    EncodeNonlinear12First_625,
};

// 0 is 525/60; every other value is 625/50.
constexpr const SystemKernels& KernelsFor(int32_t system) { return system == 0 ? Kernels525 : Kernels625; }

}  // namespace tessivox
