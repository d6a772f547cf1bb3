// The x86 16-bit shuffle, shared by the SSE2, SSSE3 and AVX2 files: the inverse
// of deshuffle16_x86.h. Each step reads runs of PCM rows (8, 8, 8, 8, 4) of a
// group of four columns per lane, replaces -32768 by saturating arithmetic,
// transposes, byte-swaps and writes each audio DIF block's data front to back.
#pragma once

#include <cstdint>

#include "linear16/vec_x86.h"

namespace tessivox {
namespace {

inline constexpr int32_t ShuffleRows = 36;
inline constexpr int32_t ShuffleRuns = 5;
inline constexpr int32_t ShuffleRunRows = 8;

template <class V, int32_t P, int Channels>
void ShuffleGroup(uint8_t* block, const uint8_t* in, const int32_t* offsets, int32_t distance, int32_t p) {
    using Reg = typename V::Reg;
    uint8_t* a[4];
    uint8_t* b[4];
    #pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        a[i] = block + offsets[p + i];
        b[i] = V::Lanes == 2 ? block + offsets[p + 4 + i] : a[i];
    }
    constexpr int32_t Frame = 2 * Channels;
    const auto row = [&](int32_t j) { return in + Frame * (P * j + p); };
    #pragma GCC unroll 8
    for (int run = 0; run < ShuffleRuns; ++run) {
        const int32_t j = ShuffleRunRows * run;
        const bool half = run == ShuffleRuns - 1;
        const int rows = half ? 4 : 8;
        if constexpr (Channels == 2) {
            Reg r[8];
            #pragma GCC unroll 8
            for (int k = 0; k < rows; ++k) r[k] = V::AvoidInvalid(V::LoadRow(row(j + k)));
            // Column i: sample frames of rows j..j+3 in r[i], of rows j+4..j+7 in r[4 + i].
            Transpose4x32<V>(r[0], r[1], r[2], r[3]);
            if (half) {
                #pragma GCC unroll 8
                for (int i = 0; i < 4; ++i) {
                    // First channel's four samples in the low half, the second's in the high.
                    V::StoreColumnHalves(a[i] + 2 * j, b[i] + 2 * j, a[i] + distance + 2 * j, b[i] + distance + 2 * j,
                                         V::SwapSplit(r[i]));
                }
                continue;
            }
            Transpose4x32<V>(r[4], r[5], r[6], r[7]);
            #pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                const Reg lo = V::SwapSplit(r[i]);
                const Reg hi = V::SwapSplit(r[4 + i]);
                V::StoreColumn(a[i] + 2 * j, b[i] + 2 * j, V::Lo64(lo, hi));
                V::StoreColumn(a[i] + distance + 2 * j, b[i] + distance + 2 * j, V::Hi64(lo, hi));
            }
        } else {
            Reg r[8];
            #pragma GCC unroll 8
            for (int k = 0; k < rows; ++k) r[k] = V::AvoidInvalid(V::LoadRowMono(row(j + k)));
            // Columns 0, 1 (u0) and 2, 3 (u1) of rows j..j+3; w0, w1 for rows j+4..j+7.
            const Reg t01 = V::Lo16(r[0], r[1]);
            const Reg t23 = V::Lo16(r[2], r[3]);
            const Reg u0 = V::Swap(V::Lo32(t01, t23));
            const Reg u1 = V::Swap(V::Hi32(t01, t23));
            if (half) {
                V::StoreColumnHalves(a[0] + 2 * j, b[0] + 2 * j, a[1] + 2 * j, b[1] + 2 * j, u0);
                V::StoreColumnHalves(a[2] + 2 * j, b[2] + 2 * j, a[3] + 2 * j, b[3] + 2 * j, u1);
                continue;
            }
            const Reg t45 = V::Lo16(r[4], r[5]);
            const Reg t67 = V::Lo16(r[6], r[7]);
            const Reg w0 = V::Swap(V::Lo32(t45, t67));
            const Reg w1 = V::Swap(V::Hi32(t45, t67));
            V::StoreColumn(a[0] + 2 * j, b[0] + 2 * j, V::Lo64(u0, w0));
            V::StoreColumn(a[1] + 2 * j, b[1] + 2 * j, V::Hi64(u0, w0));
            V::StoreColumn(a[2] + 2 * j, b[2] + 2 * j, V::Lo64(u1, w1));
            V::StoreColumn(a[3] + 2 * j, b[3] + 2 * j, V::Hi64(u1, w1));
        }
    }
}

template <int32_t P, int Channels>
void ShuffleTail(uint8_t* block, const uint8_t* in, const int32_t* offsets, int32_t distance, int32_t p) {
    for (; p < P; ++p) {
        uint8_t* column = block + offsets[p];
        for (int32_t j = 0; j < ShuffleRows; ++j) {
            const int32_t n = P * j + p;
            for (int c = 0; c < Channels; ++c) {
                const int32_t e = Channels * n + c;
                uint16_t v = static_cast<uint16_t>(in[2 * e] | (in[2 * e + 1] << 8));
                v = v == 0x8000 ? 0x8001 : v;
                uint8_t* place = column + c * distance + 2 * j;
                place[0] = static_cast<uint8_t>(v >> 8);
                place[1] = static_cast<uint8_t>(v);
            }
        }
    }
}

template <class Wide, class Narrow, int32_t P, int Channels>
void Shuffle16(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm);
    int32_t p = 0;
    for (; p + 4 * Wide::Lanes <= P; p += 4 * Wide::Lanes) {
        ShuffleGroup<Wide, P, Channels>(block, in, offsets, distance, p);
    }
    if constexpr (Narrow::Lanes != Wide::Lanes) {
        for (; p + 4 <= P; p += 4) ShuffleGroup<Narrow, P, Channels>(block, in, offsets, distance, p);
    }
    ShuffleTail<P, Channels>(block, in, offsets, distance, p);
}

}  // namespace
}  // namespace tessivox
