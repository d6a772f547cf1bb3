// x86 concealment (SSE2): eight samples (four sample frames) are compared with the
// code at once, and only a group holding the code is walked one sample at a
// time. The value held for a channel is then the final value of its previous
// sample, already in the buffer, so nothing is carried between groups.
#include <emmintrin.h>

#include "conceal/conceal.h"

namespace tessivox::TESSIVOX_ISA {
namespace {

int16_t Get(const uint8_t* pcm, int32_t i) { return static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)); }
void Put(uint8_t* pcm, int32_t i, int16_t v) {
    pcm[2 * i] = static_cast<uint8_t>(v);
    pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Samples [from, to) of a buffer of Channels-sample frames, one at a time.
template <int Channels>
void ConcealSamples(uint8_t* pcm, int32_t from, int32_t to, const int16_t (&codes)[2]) {
    int16_t held[2] = {0, 0};
    for (int c = 0; c < Channels; ++c) {
        if (from - Channels + c >= 0) held[c] = Get(pcm, from - Channels + c);
    }
    for (int32_t i = from; i < to; ++i) {
        const int c = Channels == 2 ? i & 1 : 0;
        int16_t v = Get(pcm, i);
        if (v == codes[c]) {
            v = held[c];
            Put(pcm, i, v);
        }
        held[c] = v;
    }
}

template <int Channels>
void ConcealChannels(int16_t* samples, int32_t count, uint32_t code) {
    uint8_t* pcm = reinterpret_cast<uint8_t*>(samples);
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF),
                              static_cast<int16_t>(Channels == 2 ? code >> 16 : code & 0xFFFF)};
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(Channels == 2 ? code : (code & 0xFFFF) * 0x10001u));
    const int32_t end = count > 0 ? Channels * count : 0;
    int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, c)) != 0) ConcealSamples<Channels>(pcm, i, i + 8, codes);
    }
    ConcealSamples<Channels>(pcm, i, end, codes);
}

}  // namespace

void Conceal::Mono(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<1>(pcm, count, code); }
void Conceal::Stereo(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<2>(pcm, count, code); }

}  // namespace tessivox::TESSIVOX_ISA
