// Scalar concealment over exactly the first count samples or sample frames.
#include "conceal/conceal.h"

#include "format/byte_order.h"

namespace tessivox {
namespace {

template <int Channels>
void ConcealChannels(int16_t* pcm, int32_t count, uint32_t code) {
    uint8_t* bytes = PcmBytes(pcm);
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF), static_cast<int16_t>(code >> 16)};
    int16_t held[2] = {0, 0};
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < Channels; ++c) {
            const int32_t index = Channels * i + c;
            int16_t v = LoadPcm(bytes, index);
            if (v == codes[c]) {
                v = held[c];
                StorePcm(bytes, index, v);
            }
            held[c] = v;
        }
    }
}

}  // namespace

void Conceal::Mono(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<1>(pcm, count, code); }
void Conceal::Stereo(int16_t* pcm, int32_t count, uint32_t code) { ConcealChannels<2>(pcm, count, code); }

}  // namespace tessivox
