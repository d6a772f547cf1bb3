// SSSE3 16-bit shuffle: byte swap and channel split by pshufb.
#include "format/dif_layout.h"
#include "linear16/shuffle16.h"
#include "linear16/shuffle16_x86.h"

namespace tessivox::ssse3 {
namespace {

using V = Vec128<true>;
constexpr int32_t P525 = System525::P;
constexpr int32_t P625 = System625::P;

}  // namespace

void ShuffleMono16_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    Shuffle16<V, P525, 1>(block, pcm, offsets, 0);
}
void ShuffleMono16_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    Shuffle16<V, P625, 1>(block, pcm, offsets, 0);
}
void ShuffleStereo16_525(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    Shuffle16<V, P525, 2>(frame, pcm, offsets, distance);
}
void ShuffleStereo16_625(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    Shuffle16<V, P625, 2>(frame, pcm, offsets, distance);
}

}  // namespace tessivox::ssse3
