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

template <class S>
constexpr Kernels KernelsOf(const tessivox::SystemLayout& l) {
    using namespace tessivox;
    return {l.secondBlock,          l.samples16,       l.groups12,         l.blockOffsets,      Deshuffle16<S>::Mono,
            Deshuffle16<S>::Stereo, Decode12<S>::Pair, Decode12<S>::First, Decode12<S>::Second, Shuffle16<S>::Mono,
            Shuffle16<S>::Stereo,   Encode12<S>::Pair, Encode12<S>::First};
}

inline constexpr Kernels Kernels525 = KernelsOf<tessivox::System525>(Layout525);
inline constexpr Kernels Kernels625 = KernelsOf<tessivox::System625>(Layout625);

struct SystemCase {
    int system;
    const Kernels* k;
};

inline const auto BothSystems = testing::Values(SystemCase{0, &Kernels525}, SystemCase{1, &Kernels625});

inline std::string SystemName(const testing::TestParamInfo<SystemCase>& info) {
    return info.param.system == 0 ? "s525" : "s625";
}

}  // namespace kerneltest
