// Scalar 16-bit shuffle, the inverse of the de-shuffle apart from the invalid code.
#include "linear16/shuffle16.h"

#include "format/byte_order.h"
#include "format/dif_layout.h"

namespace tessivox {
namespace {

constexpr int16_t AvoidInvalid16(int16_t v) {
    return v == INT16_MIN ? static_cast<int16_t>(INT16_MIN + 1) : v;
}

template <class System, int Channels>
void ShuffleKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    const uint8_t* in = PcmBytes(pcm);
    for (int32_t p = 0; p < System::P; ++p) {
        uint8_t* column = block + offsets[p];
        for (int32_t j = 0; j < 36; ++j) {
            const int32_t n = System::P * j + p;
            if constexpr (Channels == 1) {
                StoreFrame16(column + 2 * j, AvoidInvalid16(LoadPcm(in, n)));
            } else {
                StoreFrame16(column + 2 * j, AvoidInvalid16(LoadPcm(in, 2 * n)));
                StoreFrame16(column + distance + 2 * j, AvoidInvalid16(LoadPcm(in, 2 * n + 1)));
            }
        }
    }
}

}  // namespace

#include "linear16/shuffle16_members.h"

}  // namespace tessivox
