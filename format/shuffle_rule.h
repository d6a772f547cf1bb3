// The audio shuffle: where sample (or 12-bit sample group) n of a channel block
// lies. Column p = n mod P names the sequence and audio DIF block, n / P the
// place within the block's 72 data bytes.
#pragma once

#include <array>
#include <cstdint>

namespace tessivox {

// sequence s = (p/3 + 2*(p mod 3)) mod S,  audio DIF block a = 3*(p mod 3) + p/(3S).
template <class System>
constexpr int32_t ShuffleSequence(int32_t n) {
    return (n / 3 + 2 * (n % 3)) % System::Sequences;
}

template <class System>
constexpr int32_t ShuffleBlock(int32_t n) {
    return 3 * (n % 3) + (n % System::P) / (3 * System::Sequences);
}

// One table of P entries built from the shuffle of columns 0 .. P-1: `entry`
// gets each column's sequence, audio DIF block and number, and gives the index
// and value it stores.
struct ShuffleEntry {
    int32_t index;
    int32_t value;
};

template <class System, class Entry>
constexpr std::array<int32_t, System::P> ShuffleTable(Entry entry) {
    std::array<int32_t, System::P> table{};
    for (int32_t p = 0; p < System::P; ++p) {
        const ShuffleEntry e = entry(ShuffleSequence<System>(p), ShuffleBlock<System>(p), p);
        table[e.index] = e.value;
    }
    return table;
}

}  // namespace tessivox
