// The x86 16-bit shuffle, built once per instruction set as the de-shuffle is
// (deshuffle16_x86.cpp), and its inverse. Each step reads runs of PCM rows
// (8, 8, 8, 8, 4) of a group of four columns per lane (or, with row lanes,
// 16, 16, 4 rows of four columns), replaces -32768 by saturating arithmetic,
// transposes, byte-swaps and writes each audio DIF block's data front to back.

#include <cstdint>

#include "format/dif_layout.h"
#include "linear16/row_runs.h"
#include "linear16/shuffle16.h"
#include "simd/vec_x86.h"
#if TESSIVOX_ISA_LEVEL >= 3
#include "simd/vec_avx2.h"
#endif

namespace tessivox::TESSIVOX_ISA {
namespace {


// Rows 32-35 of a stereo group: the first channel's four samples of a column
// in the low half, the second's in the high.
template <class H, int32_t P>
[[gnu::always_inline]] inline void ShuffleLastRunStereo(uint8_t* const (&a)[4], uint8_t* const (&b)[4],
                                                       const uint8_t* in, int32_t distance, int32_t p) {
    constexpr int32_t j = RunRows * (RowRuns - 1);
    typename H::Reg r[4];
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) r[k] = H::AvoidInvalid(H::LoadRow(in + 4 * (P * (j + k) + p)));
    Transpose4x32<H>(r[0], r[1], r[2], r[3]);
    #pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        H::StoreColumnHalves(a[i] + 2 * j, b[i] + 2 * j, a[i] + distance + 2 * j, b[i] + distance + 2 * j,
                             H::SwapSplit(r[i]));
    }
}

// Rows 32-35 of a mono group: each column's four samples as one half.
template <class H, int32_t P>
[[gnu::always_inline]] inline void ShuffleLastRunMono(uint8_t* const (&a)[4], uint8_t* const (&b)[4],
                                                     const uint8_t* in, int32_t p) {
    constexpr int32_t j = RunRows * (RowRuns - 1);
    typename H::Reg r[4];
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) r[k] = H::AvoidInvalid(H::LoadRowMono(in + 2 * (P * (j + k) + p)));
    const auto t01 = H::Lo16(r[0], r[1]);
    const auto t23 = H::Lo16(r[2], r[3]);
    H::StoreColumnHalves(a[0] + 2 * j, b[0] + 2 * j, a[1] + 2 * j, b[1] + 2 * j, H::Swap(H::Lo32(t01, t23)));
    H::StoreColumnHalves(a[2] + 2 * j, b[2] + 2 * j, a[3] + 2 * j, b[3] + 2 * j, H::Swap(H::Hi32(t01, t23)));
}

template <class V, int32_t P, int Channels>
[[gnu::always_inline]] inline void ShuffleGroup(uint8_t* block, const uint8_t* in, const int32_t* offsets,
                                                int32_t distance, int32_t p) {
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
    // Row lanes take two runs at a time.
    constexpr int RunStep = V::RowLanes ? 2 : 1;
    #pragma GCC unroll 8
    for (int run = 0; run < RowRuns; run += RunStep) {
        const int32_t j = RunRows * run;
        const bool half = run == RowRuns - 1;
        if constexpr (Channels == 2) {
            if (half) {
                ShuffleLastRunStereo<typename V::HalfRun, P>(a, b, in, distance, p);
                continue;
            }
            Reg r[8];
            #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) r[k] = V::AvoidInvalid(V::LoadRows(row(j + k), row(j + RunRows + k)));
            // Column i: sample frames of rows j..j+3 in r[i], of rows j+4..j+7 in r[4 + i]
            // (and j+8.. in the high lane of row lanes).
            Transpose4x32<V>(r[0], r[1], r[2], r[3]);
            Transpose4x32<V>(r[4], r[5], r[6], r[7]);
            #pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                const Reg lo = V::SwapSplit(r[i]);
                const Reg hi = V::SwapSplit(r[4 + i]);
                V::StoreColumn(a[i] + 2 * j, b[i] + 2 * j, V::Lo64(lo, hi));
                V::StoreColumn(a[i] + distance + 2 * j, b[i] + distance + 2 * j, V::Hi64(lo, hi));
            }
        } else {
            if (half) {
                ShuffleLastRunMono<typename V::HalfRun, P>(a, b, in, p);
                continue;
            }
            Reg r[8];
            #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                r[k] = V::AvoidInvalid(V::LoadRowsMono(row(j + k), row(j + RunRows + k)));
            }
            // Columns 0, 1 (u0) and 2, 3 (u1) of rows j..j+3; w0, w1 for rows j+4..j+7.
            const Reg t01 = V::Lo16(r[0], r[1]);
            const Reg t23 = V::Lo16(r[2], r[3]);
            const Reg u0 = V::Swap(V::Lo32(t01, t23));
            const Reg u1 = V::Swap(V::Hi32(t01, t23));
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

// Groups of 4 * Lanes columns; a last group that would run past column P - 1
// is moved back to end there and writes columns of the group before again.
template <class V, int32_t P, int Channels>
void ShuffleAll(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm);
    constexpr int32_t Group = 4 * V::Lanes;
    static_assert(P >= Group);
    for (int32_t p = 0; p + Group <= P; p += Group) {
        // The audio DIF blocks of the group after next, whose lines a frame in
        // memory would otherwise fetch one store miss at a time.
        for (int32_t q = p + 2 * Group; q < p + 3 * Group && q < P; ++q) {
            for (int c = 0; c < Channels; ++c) {
                const char* data = reinterpret_cast<const char*>(block) + offsets[q] + c * distance;
                _mm_prefetch(data, _MM_HINT_T0);
                _mm_prefetch(data + AudioDataBytes - 1, _MM_HINT_T0);
            }
        }
        ShuffleGroup<V, P, Channels>(block, in, offsets, distance, p);
    }
    if constexpr (P % Group != 0) ShuffleGroup<V, P, Channels>(block, in, offsets, distance, P - Group);
}

#if TESSIVOX_ISA_LEVEL >= 3
using ShuffleVec = Vec256Rows;
#else
using ShuffleVec = Vec128<(TESSIVOX_ISA_LEVEL >= 2)>;
#endif

template <class System, int Channels>
void ShuffleKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    ShuffleAll<ShuffleVec, System::P, Channels>(block, pcm, offsets, distance);
}

}  // namespace

#include "linear16/shuffle16_members.h"

}  // namespace tessivox::TESSIVOX_ISA
