// SSE2 16-bit de-shuffle: bytes swapped by shifts.
#include "format/dif_layout.h"
#include "linear16/deshuffle16.h"
#include "linear16/deshuffle16_x86.h"

namespace tessivox::sse2 {
namespace {

using V = Vec128<false>;
constexpr int32_t P525 = System525::P;
constexpr int32_t P625 = System625::P;

}  // namespace

void DeshuffleMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets) {
    Deshuffle16<V, P525, 1, Find::None>(block, pcm, offsets, 0, 0, 0);
}
void DeshuffleMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets) {
    Deshuffle16<V, P625, 1, Find::None>(block, pcm, offsets, 0, 0, 0);
}
void DeshuffleStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance) {
    Deshuffle16<V, P525, 2, Find::None>(frame, pcm, offsets, distance, 0, 0);
}
void DeshuffleStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance) {
    Deshuffle16<V, P625, 2, Find::None>(frame, pcm, offsets, distance, 0, 0);
}
bool DeshuffleScanMono16_525(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code) {
    return DeshuffleScan16<V, P525, 1>(block, pcm, offsets, 0, count, code);
}
bool DeshuffleScanMono16_625(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count, uint32_t code) {
    return DeshuffleScan16<V, P625, 1>(block, pcm, offsets, 0, count, code);
}
bool DeshuffleScanStereo16_525(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code) {
    return DeshuffleScan16<V, P525, 2>(frame, pcm, offsets, distance, count, code);
}
bool DeshuffleScanStereo16_625(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                               int32_t count, uint32_t code) {
    return DeshuffleScan16<V, P625, 2>(frame, pcm, offsets, distance, count, code);
}

}  // namespace tessivox::sse2
