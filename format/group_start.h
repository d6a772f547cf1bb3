// Group-start tables: entry 9s + a is the sample group number n held in row 0
// of audio DIF block a of sequence s of a channel block; row j holds n + P*j.
#pragma once

#include <array>
#include <cstdint>

#include "format/dif_layout.h"
#include "format/shuffle_rule.h"

namespace tessivox {

// The inverse of the shuffle rule for the first P group numbers.
template <class System>
constexpr std::array<int32_t, System::P> MakeGroupStart() {
    return ShuffleTable<System>(
        [](int32_t sequence, int32_t block, int32_t n) { return ShuffleEntry{9 * sequence + block, n}; });
}

inline constexpr auto GroupStart525 = MakeGroupStart<System525>();
inline constexpr auto GroupStart625 = MakeGroupStart<System625>();

static_assert(GroupStart525[0] == 0 && GroupStart525[1] == 15 && GroupStart525[2] == 30 && GroupStart525[3] == 10 &&
              GroupStart525[9] == 3 && GroupStart525[10] == 18);
static_assert(GroupStart525[42] == 2 && GroupStart525[43] == 17 && GroupStart525[44] == 32);
static_assert(GroupStart625[0] == 0 && GroupStart625[1] == 18 && GroupStart625[2] == 36 && GroupStart625[3] == 13 &&
              GroupStart625[9] == 3 && GroupStart625[10] == 21);
static_assert(GroupStart625[51] == 5 && GroupStart625[52] == 23 && GroupStart625[53] == 41);

template <class System>
constexpr const std::array<int32_t, System::P>& GroupStart() {
    if constexpr (System::P == System525::P) {
        return GroupStart525;
    } else {
        return GroupStart625;
    }
}

}  // namespace tessivox
