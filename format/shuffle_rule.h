// The audio shuffle: where sample (or 12-bit sample group) n of a channel block
// lies. Column p = n mod P names the sequence and audio DIF block, n / P the
// place within the block's 72 data bytes.
#pragma once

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

}  // namespace tessivox
