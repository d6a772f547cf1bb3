// NEON 16-bit shuffle, the inverse of the de-shuffle: lane loads gather runs
// of 8, 8, 8, 8 and 4 rows of four consecutive columns into one register per
// column (audio DIF block); -32768 becomes -32767 by a maximum, the bytes are
// swapped and each run is one store into its block.
#include <arm_neon.h>

#include "format/dif_layout.h"
#include "linear16/shuffle16.h"
#include "simd/rows_neon.h"

namespace tessivox::neon {
namespace {

constexpr int32_t Runs = 5;


// Rows of one column into its audio DIF block, never as the invalid code 0x8000.
inline void StoreRun(uint8_t* column, int32_t r, int16x8_t v) {
    const uint8x16_t bytes = vrev16q_u8(vreinterpretq_u8_s16(vmaxq_s16(v, vdupq_n_s16(-32767))));
    if (r < Runs - 1) {
        vst1q_u8(column + 16 * r, bytes);
    } else {
        vst1_u8(column + 64, vget_low_u8(bytes));
    }
}

template <int32_t P, int Channels>
void ShuffleColumns4(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t p) {
    for (int32_t r = 0; r < Runs; ++r) {
        const int32_t n = p + 8 * r * P;
        const int32_t rows = r < Runs - 1 ? 8 : 4;
        if constexpr (Channels == 1) {
            const int16x8x4_t x = LoadRows(pcm + n, P, rows);
            for (int i = 0; i < 4; ++i) StoreRun(block + offsets[p + i], r, x.val[i]);
        } else {
            // val[2i] is CH1 and val[2i + 1] CH2 of the half's column i.
            const int16x8x4_t halves[2] = {LoadRows(pcm + 2 * n, 2 * P, rows), LoadRows(pcm + 2 * n + 4, 2 * P, rows)};
            for (int i = 0; i < 4; ++i) {
                const int16x8x4_t& h = halves[i / 2];
                uint8_t* column = block + offsets[p + i];
                StoreRun(column, r, h.val[2 * (i % 2)]);
                StoreRun(column + distance, r, h.val[2 * (i % 2) + 1]);
            }
        }
    }
}

template <int32_t P, int Channels>
void ShuffleColumn(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t p) {
    int16_t samples[Channels][40] = {};
    for (int32_t j = 0; j < 36; ++j) {
        for (int c = 0; c < Channels; ++c) samples[c][j] = pcm[Channels * (p + P * j) + c];
    }
    for (int c = 0; c < Channels; ++c) {
        uint8_t* column = block + offsets[p] + c * distance;
        for (int32_t r = 0; r < Runs; ++r) StoreRun(column, r, vld1q_s16(samples[c] + 8 * r));
    }
}

template <class System, int Channels>
void ShuffleKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    constexpr int32_t P = System::P;
    int32_t p = 0;
    for (; p + 4 <= P; p += 4) ShuffleColumns4<P, Channels>(block, pcm, offsets, distance, p);
    for (; p < P; ++p) ShuffleColumn<P, Channels>(block, pcm, offsets, distance, p);
}

}  // namespace

#include "linear16/shuffle16_members.h"

}  // namespace tessivox::neon
