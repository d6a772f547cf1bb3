// NEON concealment: eight samples (four sample frames) are compared with the
// code at once, and only a run holding the code is walked one sample at a
// time. The value held for a channel is then the final value of its previous
// sample, already in the buffer, so nothing is carried between runs.
#include <arm_neon.h>

#include <cstring>

#include "conceal/conceal.h"

namespace tessivox::neon {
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

template <int Channels>
void ConcealChannels(int16_t* pcm, int32_t count, uint32_t code) {
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF),
                              static_cast<int16_t>(Channels == 2 ? code >> 16 : code & 0xFFFF)};
    const uint16x8_t c = vreinterpretq_u16_u32(
        vdupq_n_u32(static_cast<uint16_t>(codes[0]) | static_cast<uint32_t>(static_cast<uint16_t>(codes[1])) << 16));
    const int32_t end = count > 0 ? Channels * count : 0;
    int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        const uint16x8_t v = vld1q_u16(reinterpret_cast<const uint16_t*>(pcm + i));
        if (vmaxvq_u16(vceqq_u16(v, c)) != 0) ConcealSamples<Channels>(pcm, i, i + 8, codes);
    }
    ConcealSamples<Channels>(pcm, i, end, codes);
}

}  // namespace

void Conceal::Mono(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<1>(pcm, count, code); }
void Conceal::Stereo(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<2>(pcm, count, code); }

}  // namespace tessivox::neon
