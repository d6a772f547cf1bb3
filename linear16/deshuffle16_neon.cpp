// NEON 16-bit de-shuffle. The samples of a channel block form a matrix of 36
// rows and P columns (column p is the audio DIF block at offsets[p]); four
// columns are read at a time as runs of 8, 8, 8, 8 and 4 rows, byte-swapped,
// and zipped into rows of the PCM order. The Scan kernels then compare the
// first count samples (sample frames) with the invalid code.
#include <arm_neon.h>

#include <cstring>

#include "format/dif_layout.h"
#include "linear16/deshuffle16.h"
#include "simd/rows_neon.h"

namespace tessivox::neon {
namespace {

constexpr int32_t Runs = 5;

// Run r of a column: rows 8r .. 8r+7 (8r .. 8r+3 for the last run, upper half 0).
inline int16x8_t LoadRun(const uint8_t* column, int32_t r) {
    const uint8x16_t bytes = r < Runs - 1 ? vld1q_u8(column + 16 * r) : vcombine_u8(vld1_u8(column + 64), vdup_n_u8(0));
    return vreinterpretq_s16_u8(vrev16q_u8(bytes));
}

template <int32_t P, int Channels>
void DeshuffleColumns4(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t p) {
    for (int32_t r = 0; r < Runs; ++r) {
        const int32_t n = p + 8 * r * P;
        const int32_t rows = r < Runs - 1 ? 8 : 4;
        int16x8_t x[4];
        for (int i = 0; i < 4; ++i) x[i] = LoadRun(block + offsets[p + i], r);
        if constexpr (Channels == 1) {
            StoreSampleRows(pcm, n, P, rows, x);
        } else {
            int16x8_t lo[4], hi[4];
            for (int i = 0; i < 4; ++i) {
                const int16x8_t y = LoadRun(block + offsets[p + i] + distance, r);
                lo[i] = vzip1q_s16(x[i], y);
                hi[i] = vzip2q_s16(x[i], y);
            }
            StoreFrameRows(pcm, n, P, lo);
            if (rows == 8) StoreFrameRows(pcm, n + 4 * P, P, hi);
        }
    }
}

template <int32_t P, int Channels>
void DeshuffleColumn(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t p) {
    int16_t samples[Channels][40];
    for (int c = 0; c < Channels; ++c) {
        for (int32_t r = 0; r < Runs; ++r) vst1q_s16(samples[c] + 8 * r, LoadRun(block + offsets[p] + c * distance, r));
    }
    for (int32_t j = 0; j < 36; ++j) {
        for (int c = 0; c < Channels; ++c) std::memcpy(pcm + Channels * (p + P * j) + c, samples[c] + j, 2);
    }
}

template <int32_t P, int Channels>
void DeshuffleColumns(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance) {
    int32_t p = 0;
    for (; p + 4 <= P; p += 4) DeshuffleColumns4<P, Channels>(block, pcm, offsets, distance, p);
    for (; p < P; ++p) DeshuffleColumn<P, Channels>(block, pcm, offsets, distance, p);
}

// Whether any of the first `count` samples (sample frames) equals its code.
template <int Channels>
bool AnyInvalid(const int16_t* pcm, int32_t count, uint32_t code) {
    const int32_t end = count > 0 ? Channels * count : 0;
    const uint16_t codes[2] = {static_cast<uint16_t>(code), static_cast<uint16_t>(Channels == 2 ? code >> 16 : code)};
    const uint16x8_t c = vreinterpretq_u16_u32(vdupq_n_u32(codes[0] | static_cast<uint32_t>(codes[1]) << 16));
    uint16x8_t hits = vdupq_n_u16(0);
    int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        hits = vorrq_u16(hits, vceqq_u16(vld1q_u16(reinterpret_cast<const uint16_t*>(pcm + i)), c));
    }
    bool found = vmaxvq_u16(hits) != 0;
    for (; i < end; ++i) {
        uint16_t v;
        std::memcpy(&v, pcm + i, 2);
        found |= v == codes[i % Channels];
    }
    return found;
}

template <class System, int Channels, bool Scan>
bool DeshuffleKernel(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                     uint32_t code) {
    DeshuffleColumns<System::P, Channels>(block, pcm, offsets, distance);
    return Scan && AnyInvalid<Channels>(pcm, count, code);
}

}  // namespace

#include "linear16/deshuffle16_members.h"

}  // namespace tessivox::neon
