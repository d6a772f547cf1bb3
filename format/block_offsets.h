// Offsets, from the start of a channel block, of data byte 8 of the audio DIF
// block that holds sample n (and 12-bit sample group n), for n mod P.
#pragma once

#include <array>
#include <cstdint>

#include "format/dif_layout.h"
#include "format/shuffle_rule.h"

namespace tessivox {

template <class System>
constexpr std::array<int32_t, System::P> MakeBlockOffsets() {
    return ShuffleTable<System>([](int32_t sequence, int32_t block, int32_t p) {
        return ShuffleEntry{p, AudioBlockOffset(sequence, block) + AudioDataStart};
    });
}

inline constexpr auto BlockOffsets525 = MakeBlockOffsets<System525>();
inline constexpr auto BlockOffsets625 = MakeBlockOffsets<System625>();

static_assert(BlockOffsets525[0] == 488 && BlockOffsets525[1] == 28328 && BlockOffsets525[2] == 56168 &&
              BlockOffsets525[3] == 12488 && BlockOffsets525[44] == 46728);
static_assert(BlockOffsets625[0] == 488 && BlockOffsets625[1] == 28328 && BlockOffsets625[2] == 56168 &&
              BlockOffsets625[3] == 12488 && BlockOffsets625[53] == 46728);

template <class Table>
constexpr int32_t TableMax(const Table& t) {
    int32_t m = t[0];
    for (int32_t v : t) m = v > m ? v : m;
    return m;
}
template <class Table>
constexpr int32_t TableMin(const Table& t) {
    int32_t m = t[0];
    for (int32_t v : t) m = v < m ? v : m;
    return m;
}
static_assert(TableMin(BlockOffsets525) == 488 && TableMax(BlockOffsets525) == 58728);
static_assert(TableMin(BlockOffsets625) == 488 && TableMax(BlockOffsets625) == 70728);

}  // namespace tessivox
