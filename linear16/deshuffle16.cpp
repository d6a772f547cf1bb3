// Scalar 16-bit de-shuffle: sample n = P*j + p sits at offsets[p] + 2j of its
// channel block, most significant byte first.
#include "linear16/deshuffle16.h"

#include "format/byte_order.h"
#include "format/dif_layout.h"

namespace tessivox {
namespace {

template <class System, int Channels>
void DeshuffleColumns(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance) {
    uint8_t* out = PcmBytes(pcm);
    for (int32_t p = 0; p < System::P; ++p) {
        const uint8_t* column = block + offsets[p];
        for (int32_t j = 0; j < 36; ++j) {
            const int32_t n = System::P * j + p;
            if constexpr (Channels == 1) {
                StorePcm(out, n, LoadFrame16(column + 2 * j));
            } else {
                StorePcm(out, 2 * n, LoadFrame16(column + 2 * j));
                StorePcm(out, 2 * n + 1, LoadFrame16(column + distance + 2 * j));
            }
        }
    }
}

template <int Channels>
bool AnyInvalid(const int16_t* pcm, int32_t count, uint32_t code) {
    const uint8_t* bytes = PcmBytes(pcm);
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF), static_cast<int16_t>(code >> 16)};
    bool found = false;
    for (int32_t i = 0; i < Channels * count; ++i) {
        found |= LoadPcm(bytes, i) == codes[i % Channels];
    }
    return found;
}

template <class System, int Channels, bool Scan>
bool DeshuffleKernel(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                     uint32_t code) {
    DeshuffleColumns<System, Channels>(block, pcm, offsets, distance);
    return Scan && AnyInvalid<Channels>(pcm, count, code);
}

}  // namespace

#include "linear16/deshuffle16_members.h"

}  // namespace tessivox
