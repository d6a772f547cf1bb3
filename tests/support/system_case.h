// Kernel tests run once per system, with that system's layout and the kernels
// of every family named for it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "format/system_layout.h"
#include "linear16/deshuffle16.h"
#include "linear16/shuffle16.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/encode12.h"

namespace kerneltest {

struct Kernels {
    int32_t secondBlock;
    int32_t samples16;
    int32_t groups12;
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

using tessivox::Layout525;
using tessivox::Layout625;

inline constexpr Kernels Kernels525{
    Layout525.secondBlock, Layout525.samples16, Layout525.groups12, Layout525.blockOffsets,
    tessivox::DeshuffleMono16_525, tessivox::DeshuffleStereo16_525, tessivox::DecodeNonlinear12Pair_525,
    tessivox::DecodeNonlinear12First_525, tessivox::DecodeNonlinear12Second_525, tessivox::ShuffleMono16_525,
    tessivox::ShuffleStereo16_525, tessivox::EncodeNonlinear12Pair_525, tessivox::EncodeNonlinear12First_525,
};

inline constexpr Kernels Kernels625{
    Layout625.secondBlock, Layout625.samples16, Layout625.groups12, Layout625.blockOffsets,
    tessivox::DeshuffleMono16_625, tessivox::DeshuffleStereo16_625, tessivox::DecodeNonlinear12Pair_625,
    tessivox::DecodeNonlinear12First_625, tessivox::DecodeNonlinear12Second_625, tessivox::ShuffleMono16_625,
    tessivox::ShuffleStereo16_625, tessivox::EncodeNonlinear12Pair_625, tessivox::EncodeNonlinear12First_625,
};

struct SystemCase {
    int system;
    const Kernels* k;
};

inline const auto BothSystems = testing::Values(SystemCase{0, &Kernels525}, SystemCase{1, &Kernels625});

inline std::string SystemName(const testing::TestParamInfo<SystemCase>& info) {
    return info.param.system == 0 ? "s525" : "s625";
}

}  // namespace kerneltest
