// The x86 16-bit de-shuffle, shared by the SSE2, SSSE3 and AVX2 files. Each step
// takes a group of four columns per lane and reads each of their audio DIF
// blocks' 72 data bytes front to back, as five runs of rows (8, 8, 8, 8, 4):
// byte swap, interleave the channels, transpose, and store whole PCM rows.
// Scan kernels compare every stored row with the invalid code, in one
// accumulator per run of rows, so that only rows below `count` are consulted.
#pragma once

#include <cstdint>

#include "linear16/vec_x86.h"

namespace tessivox {
namespace {

inline constexpr int32_t Rows16 = 36;
inline constexpr int32_t RowRuns = 5;
inline constexpr int32_t RunRows = 8;

inline int16_t FrameSample(const uint8_t* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }
inline void PutPcm(uint8_t* pcm, int32_t index, int16_t v) {
    pcm[2 * index] = static_cast<uint8_t>(v);
    pcm[2 * index + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
inline int16_t GetPcm(const uint8_t* pcm, int32_t index) {
    return static_cast<int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));
}

template <class V, int32_t P, int Channels, bool Scan>
void DeshuffleGroup(const uint8_t* block, uint8_t* out, const int32_t* offsets, int32_t distance, int32_t p,
                    typename V::Reg code, typename V::Reg (&hits)[RowRuns]) {
    using Reg = typename V::Reg;
    const uint8_t* a[4];
    const uint8_t* b[4];
    for (int i = 0; i < 4; ++i) {
        a[i] = block + offsets[p + i];
        b[i] = V::Lanes == 2 ? block + offsets[p + 4 + i] : a[i];
    }
    // Sample frame (or sample) n = P*j + p of the lanes' first column.
    constexpr int32_t Frame = 2 * Channels;
    const auto row = [&](int32_t j) { return out + Frame * (P * j + p); };
    const auto note = [&](int run, Reg v) {
        if constexpr (Scan) hits[run] = V::Or(hits[run], V::Eq16(v, code));
    };
    for (int run = 0; run < RowRuns; ++run) {
        const int32_t j = RunRows * run;
        const bool half = run == RowRuns - 1;
        Reg x[4], y[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = V::Swap(half ? V::Load8(a[i] + 2 * j, b[i] + 2 * j) : V::Load16(a[i] + 2 * j, b[i] + 2 * j));
            if constexpr (Channels == 2) {
                const uint8_t* a2 = a[i] + distance + 2 * j;
                const uint8_t* b2 = b[i] + distance + 2 * j;
                y[i] = V::Swap(half ? V::Load8(a2, b2) : V::Load16(a2, b2));
            }
        }
        if constexpr (Channels == 2) {
            // Column i as sample frames of rows j..j+3 (lo) and j+4..j+7 (hi).
            Reg lo[4], hi[4];
            for (int i = 0; i < 4; ++i) {
                lo[i] = V::Lo16(x[i], y[i]);
                hi[i] = V::Hi16(x[i], y[i]);
            }
            Transpose4x32<V>(lo[0], lo[1], lo[2], lo[3]);
            for (int r = 0; r < 4; ++r) {
                V::Store(row(j + r), lo[r]);
                note(run, lo[r]);
            }
            if (!half) {
                Transpose4x32<V>(hi[0], hi[1], hi[2], hi[3]);
                for (int r = 0; r < 4; ++r) {
                    V::Store(row(j + 4 + r), hi[r]);
                    note(run, hi[r]);
                }
            }
        } else {
            // Pairs of rows, four columns each: (j, j+1), (j+2, j+3), ...
            const Reg t0 = V::Lo16(x[0], x[1]);
            const Reg t1 = V::Lo16(x[2], x[3]);
            const Reg r01 = V::Lo32(t0, t1);
            const Reg r23 = V::Hi32(t0, t1);
            V::StoreRowPair(row(j), row(j + 1), r01);
            V::StoreRowPair(row(j + 2), row(j + 3), r23);
            note(run, r01);
            note(run, r23);
            if (!half) {
                const Reg t2 = V::Hi16(x[0], x[1]);
                const Reg t3 = V::Hi16(x[2], x[3]);
                const Reg r45 = V::Lo32(t2, t3);
                const Reg r67 = V::Hi32(t2, t3);
                V::StoreRowPair(row(j + 4), row(j + 5), r45);
                V::StoreRowPair(row(j + 6), row(j + 7), r67);
                note(run, r45);
                note(run, r67);
            }
        }
    }
}

// The columns that no group of four covers, one sample (frame) per row.
template <int32_t P, int Channels>
bool DeshuffleTail(const uint8_t* block, uint8_t* out, const int32_t* offsets, int32_t distance, int32_t p,
                   int32_t count, uint32_t code) {
    const int16_t codes[2] = {static_cast<int16_t>(code & 0xFFFF), static_cast<int16_t>(code >> 16)};
    bool found = false;
    for (; p < P; ++p) {
        const uint8_t* column = block + offsets[p];
        for (int32_t j = 0; j < Rows16; ++j) {
            const int32_t n = P * j + p;
            for (int c = 0; c < Channels; ++c) {
                const int16_t v = FrameSample(column + c * distance + 2 * j);
                PutPcm(out, Channels * n + c, v);
                found |= n < count && v == codes[c];
            }
        }
    }
    return found;
}

// Whether any of PCM samples [from, to) equals its channel's code; `from` is
// even, so lane parity follows the channel in stereo.
template <int Channels>
bool ScanPcm(const uint8_t* pcm, int32_t from, int32_t to, uint32_t code) {
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(Channels == 2 ? code : (code & 0xFFFF) * 0x10001u));
    __m128i hit = _mm_setzero_si128();
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * i)), c));
    }
    bool found = _mm_movemask_epi8(hit) != 0;
    for (; i < to; ++i) {
        const uint32_t want = Channels == 2 && (i & 1) ? code >> 16 : code & 0xFFFF;
        found |= static_cast<uint16_t>(GetPcm(pcm, i)) == want;
    }
    return found;
}

// Wide groups as long as they fit, then 128-bit groups, then the scalar tail.
template <class Wide, class Narrow, int32_t P, int Channels, bool Scan>
bool Deshuffle16(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                 uint32_t code) {
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm);
    const uint32_t pair = Channels == 2 ? code : (code & 0xFFFF) * 0x10001u;
    bool hit[RowRuns] = {};
    int32_t p = 0;
    {
        const typename Wide::Reg c = Wide::Splat32(pair);
        typename Wide::Reg hits[RowRuns];
        for (auto& h : hits) h = Wide::Zero();
        for (; p + 4 * Wide::Lanes <= P; p += 4 * Wide::Lanes) {
            DeshuffleGroup<Wide, P, Channels, Scan>(block, out, offsets, distance, p, c, hits);
        }
        for (int r = 0; r < RowRuns; ++r) hit[r] = Wide::Any(hits[r]);
    }
    if constexpr (Narrow::Lanes != Wide::Lanes) {
        const typename Narrow::Reg c = Narrow::Splat32(pair);
        typename Narrow::Reg hits[RowRuns];
        for (auto& h : hits) h = Narrow::Zero();
        for (; p + 4 <= P; p += 4) {
            DeshuffleGroup<Narrow, P, Channels, Scan>(block, out, offsets, distance, p, c, hits);
        }
        for (int r = 0; r < RowRuns; ++r) hit[r] |= Narrow::Any(hits[r]);
    }
    bool found = DeshuffleTail<P, Channels>(block, out, offsets, distance, p, count, code);
    if constexpr (Scan) {
        for (int run = 0; run < RowRuns; ++run) {
            const int32_t first = P * RunRows * run;
            const int32_t end = P * (run == RowRuns - 1 ? Rows16 : RunRows * (run + 1));
            if (end <= count) {
                found |= hit[run];
            } else if (first < count) {
                found |= ScanPcm<Channels>(out, Channels * first, Channels * count, code);
            }
        }
    }
    return found;
}

}  // namespace
}  // namespace tessivox
