// The walk of the vector concealment variants: eight samples (four sample
// frames) are compared with the code at once, and only a run holding the code
// is walked one sample at a time. The value held for a channel is then the
// final value of its previous sample, already in the buffer, so nothing is
// carried between runs. Included by the vector files only.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessivox {
namespace {

// Samples [from, to) of a buffer of Channels-sample frames, one at a time.
template <int Channels>
void ConcealSamples(int16_t* pcm, int32_t from, int32_t to, const int16_t (&codes)[2]) {
    int16_t held[2] = {0, 0};
    for (int c = 0; c < Channels; ++c) {
        if (from - Channels + c >= 0) std::memcpy(&held[c], pcm + from - Channels + c, 2);
    }
    for (int32_t i = from; i < to; ++i) {
        const int c = Channels == 2 ? i & 1 : 0;
        int16_t v;
        std::memcpy(&v, pcm + i, 2);
        if (v == codes[c]) {
            v = held[c];
            std::memcpy(pcm + i, &v, 2);
        }
        held[c] = v;
    }
}

// `hasCode(p, pair)` tells whether any of the eight samples at p equals its
// channel's half of `pair` (even samples the low half, odd ones the high half).
template <int Channels, class HasCode>
void ConcealRuns(int16_t* pcm, int32_t count, uint32_t code, HasCode hasCode) {
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF),
                              static_cast<int16_t>(Channels == 2 ? code >> 16 : code & 0xFFFF)};
    const uint32_t pair = Channels == 2 ? code : (code & 0xFFFF) * 0x10001u;
    const int32_t end = count > 0 ? Channels * count : 0;
    int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        if (hasCode(pcm + i, pair)) ConcealSamples<Channels>(pcm, i, i + 8, codes);
    }
    ConcealSamples<Channels>(pcm, i, end, codes);
}

}  // namespace
}  // namespace tessivox
