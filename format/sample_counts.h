// Samples per frame, indexed by SMP + 3 * (50/60): 48, 44.1 and 32 kHz in 525/60,
// then in 625/50. A frame carries minimum + AF_SIZE samples.
#pragma once

#include <array>
#include <cstdint>

#include "format/dif_layout.h"

namespace tessivox {

inline constexpr int32_t SampleTableSize = 6;
inline constexpr std::array<int32_t, SampleTableSize> MaxSamples{1620, 1489, 1080, 1944, 1786, 1296};
inline constexpr std::array<int32_t, SampleTableSize> MinSamples{1580, 1452, 1053, 1896, 1742, 1264};

// The largest counts equal the shuffle capacity at 48 and 32 kHz.
static_assert(MaxSamples[0] == System525::Samples16 && MaxSamples[3] == System625::Samples16);
static_assert(MaxSamples[2] == System525::Groups12 && MaxSamples[5] == System625::Groups12);
static_assert(MinSamples[0] == 1580 && MinSamples[5] == 1264);

constexpr int32_t SampleTableIndex(int32_t smp, int32_t system) { return smp + 3 * system; }

constexpr bool InSampleTable(int32_t index) { return index >= 0 && index < SampleTableSize; }

// The sampling rates SMP 0, 1 and 2 name.
inline constexpr std::array<int32_t, 3> SmpRates{48000, 44100, 32000};

// The rate an SMP names, or 0 for one that names none.
constexpr int32_t RateOfSmp(int32_t smp) { return smp >= 0 && smp < 3 ? SmpRates[smp] : 0; }

// The SMP that names `rate`, or -1 for a rate DV audio does not carry.
constexpr int32_t SmpOfRate(int32_t rate) {
    for (int32_t smp = 0; smp < 3; ++smp) {
        if (SmpRates[smp] == rate) return smp;
    }
    return -1;
}

static_assert(RateOfSmp(2) == 32000 && RateOfSmp(3) == 0 && SmpOfRate(44100) == 1 && SmpOfRate(96000) == -1);

}  // namespace tessivox
