// The x86 16-bit de-shuffle, built once per instruction set (cmake/simd.cmake):
// SSE2 swaps bytes by shifts, SSSE3 by pshufb, AVX2 holds 16 rows of a column
// group per register (rows 32-35: two column groups). PCM is written one run
// of rows at a time (rows 32-35, then 0-7, 8-15, 16-23, 24-31); each step
// takes a group of columns per lane, loads the run's bytes of their audio DIF
// blocks, byte-swaps, transposes and stores whole PCM rows. A group is four
// stereo columns or eight mono ones, read as pairs of runs interleaved into
// 32-bit elements (sample frames, or two samples) before a 4x4 transpose of
// them (AVX2 stereo: two such groups, below).
// Row lanes (AVX2) hold two runs, rows j..j+7 and j+8..j+15 of the same
// columns.
//
// Scan kernels keep the running minimum of the stored rows, shifted so that
// the invalid code becomes -32768, per slot of rows (each run of eight, then
// each of rows 32-35, where 48 and 44.1 kHz frames end). A slot wholly below
// `count` answers from its minimum; only the slot that `count` cuts is read
// again.

#include <cstdint>

#include "format/dif_layout.h"
#include "linear16/deshuffle16.h"
#include "linear16/row_runs.h"
#include "simd/vec_x86.h"
#if TESSIVOX_ISA_LEVEL >= 3
#include "simd/vec_avx2.h"
#endif

namespace tessivox::TESSIVOX_ISA {
namespace {

inline constexpr int32_t Slots = 8;
inline constexpr int32_t SlotRows[Slots + 1] = {0, 8, 16, 24, 32, 33, 34, 35, 36};
// The slots of a run: one, or one per row for rows 32-35.
inline constexpr int32_t RunSlots(int run) { return run == RowRuns - 1 ? 4 : 1; }

// How a kernel looks for the invalid code: not at all, for 0x8000 (the minimum
// itself), or for any code, each sample first shifted by code - 0x8000.
enum class Find { None, Lowest, Shifted };

// The minima of one run: the whole run, or (last run) each of rows 32-35.
template <class V>
struct RunMinima {
    typename V::Reg shift;
    typename V::Reg low[4];
};

template <class V, Find F>
typename V::Reg Seen(const RunMinima<V>& m, typename V::Reg v) {
    return F == Find::Shifted ? V::Sub16(v, m.shift) : v;
}

template <class V, Find F>
void Note(RunMinima<V>& m, int slot, typename V::Reg a, typename V::Reg b) {
    if constexpr (F != Find::None) m.low[slot] = V::Min16(m.low[slot], V::Min16(Seen<V, F>(m, a), Seen<V, F>(m, b)));
}

// Rows j..j+3 of a run; in the last run each row has its own slot.
template <class V, Find F, bool Half>
void NoteRows(RunMinima<V>& m, const typename V::Reg (&r)[4]) {
    if constexpr (F == Find::None) {
    } else if constexpr (Half) {
        for (int k = 0; k < 4; ++k) m.low[k] = V::Min16(m.low[k], Seen<V, F>(m, r[k]));
    } else {
        Note<V, F>(m, 0, r[0], r[1]);
        Note<V, F>(m, 0, r[2], r[3]);
    }
}

// A group of columns per lane, rows j..j+7 of each, read as four pairs of
// audio DIF block runs: stereo pair i is both channels of column p+i (four
// columns a lane), mono pair i is columns p+2i and p+2i+1 (eight a lane). After
// the byte swap each pair is interleaved into 32-bit elements (sample frames, or
// two samples) of rows j..j+3 (lo) and j+4..j+7 (hi); a 4x4 transpose of those
// gives whole PCM rows of the group's columns, one store each (row lanes: rows
// j+r and j+8+r). Column lanes (AVX2, rows 32-35) hold the groups p.. and the
// one after it.
template <class V, int32_t P, int Channels, Find F, int Run>
[[gnu::always_inline]] inline void DeshuffleGroup(const uint8_t* block, uint8_t* out, const int32_t* offsets,
                                                  int32_t distance, int32_t p, RunMinima<V>& m) {
    using Reg = typename V::Reg;
    constexpr int32_t j = RunRows * Run;
    constexpr bool Half = Run == RowRuns - 1;
    constexpr int32_t LaneColumns = Channels == 2 ? 4 : 8;
    // Sample frame (or sample) n = P*j + p of the lanes' first column.
    const auto row = [&](int32_t r) { return out + 2 * Channels * (P * (j + r) + p); };
    const auto load = [](const uint8_t* a, const uint8_t* b) { return V::Swap(Half ? V::Load8(a, b) : V::Load16(a, b)); };
    // Run s of pair i in the lanes' first column group, and in the second.
    const auto run = [&](int i, int s, int lane) {
        const int32_t column = p + lane * LaneColumns + (Channels == 2 ? i : 2 * i + s);
        return block + offsets[column] + 2 * j + (Channels == 2 ? s * distance : 0);
    };
    Reg lo[4], hi[4];
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        const Reg x = load(run(i, 0, 0), V::Lanes == 2 ? run(i, 0, 1) : nullptr);
        const Reg y = load(run(i, 1, 0), V::Lanes == 2 ? run(i, 1, 1) : nullptr);
        lo[i] = V::Lo16(x, y);
        if constexpr (!Half) hi[i] = V::Hi16(x, y);
    }
    Transpose4x32<V>(lo[0], lo[1], lo[2], lo[3]);
#pragma GCC unroll 8
    for (int r = 0; r < 4; ++r) V::StoreLanes(row(r), row(RunRows + r), lo[r]);
    NoteRows<V, F, Half>(m, lo);
    if constexpr (!Half) {
        Transpose4x32<V>(hi[0], hi[1], hi[2], hi[3]);
#pragma GCC unroll 8
        for (int r = 0; r < 4; ++r) V::StoreLanes(row(4 + r), row(RunRows + 4 + r), hi[r]);
        NoteRows<V, F, false>(m, hi);
    }
}

#if TESSIVOX_ISA_LEVEL >= 3
// Stereo in row lanes, eight columns a step. A column's first-channel rows
// j..j+3 lie beside its second-channel rows when that block is read 8 bytes
// early, rows j+4..j+7 when it is read 8 bytes late (the high lane likewise, 8
// rows on), so a blend of 8-byte halves and one byte shuffle, which also swaps
// the bytes, give the sample frames without an interleave. The transposes of
// columns p..p+3 and p+4..p+7 each hold rows j+r and j+8+r of four columns;
// exchanging their lanes gives rows of eight columns, one 32-byte store each.
template <int32_t P, Find F, int Run>
[[gnu::always_inline]] inline void DeshuffleStereoOctet(const uint8_t* block, uint8_t* out, const int32_t* offsets,
                                                        int32_t distance, int32_t p, RunMinima<Vec256Rows>& m) {
    using V = Vec256Rows;
    constexpr int32_t j = RunRows * Run;
    const auto row = [&](int32_t r) { return out + 4 * (P * (j + r) + p); };
    const auto load = [](const uint8_t* a) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)); };
    // Frames of a lane whose first channel's rows are at byte f, the second's at s.
    const auto frames = [](int8_t f, int8_t s) {
        return _mm256_broadcastsi128_si256(_mm_setr_epi8(f + 1, f, s + 1, s, f + 3, f + 2, s + 3, s + 2, f + 5, f + 4,
                                                         s + 5, s + 4, f + 7, f + 6, s + 7, s + 6));
    };
    const __m256i lowFrames = frames(0, 8);
    const __m256i highFrames = frames(8, 0);
    // Rows j..j+3 (and j+8..j+11) of all eight columns, then rows j+4..j+7 (and
    // j+12..j+15): each half of the rows reads its two blocks per column again
    // rather than keeping sixteen registers live.
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        __m256i t[2][4];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const uint8_t* a = block + offsets[p + 4 * h + i] + 2 * j;
                t[h][i] = half == 0
                              ? _mm256_shuffle_epi8(_mm256_blend_epi32(load(a), load(a + distance - 8), 0xCC), lowFrames)
                              : _mm256_shuffle_epi8(_mm256_blend_epi32(load(a + distance + 8), load(a), 0xCC), highFrames);
            }
            Transpose4x32<V>(t[h][0], t[h][1], t[h][2], t[h][3]);
            Note<V, F>(m, 0, t[h][0], t[h][1]);
            Note<V, F>(m, 0, t[h][2], t[h][3]);
        }
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            V::Store(row(4 * half + r), _mm256_permute2x128_si256(t[0][r], t[1][r], 0x20));
            V::Store(row(RunRows + 4 * half + r), _mm256_permute2x128_si256(t[0][r], t[1][r], 0x31));
        }
    }
}
#endif

template <class V>
RunMinima<V> StartMinima(uint32_t shift) {
    return {V::Splat32(shift), {V::Highest(), V::Highest(), V::Highest(), V::Highest()}};
}

// One run over all columns, a group of columns at a time; a last
// group that would run past column P - 1 is moved back to end there, rewriting
// columns of the group before with the same values. Sets the run's slots in
// `lowest`.
template <class V, int32_t P, int Channels, Find F, int Run>
void DeshuffleRun(const uint8_t* block, uint8_t* out, const int32_t* offsets, int32_t distance, uint32_t shift,
                  bool (&lowest)[Slots]) {
    constexpr bool Octets = Channels == 2 && V::RowLanes;
    constexpr int32_t Group = Channels == 1 || Octets ? 8 * V::Lanes : 4 * V::Lanes;
    static_assert(P >= Group);
    const auto group = [&](int32_t p, RunMinima<V>& m) {
        if constexpr (Octets) {
#if TESSIVOX_ISA_LEVEL >= 3
            DeshuffleStereoOctet<P, F, Run>(block, out, offsets, distance, p, m);
#endif
        } else {
            DeshuffleGroup<V, P, Channels, F, Run>(block, out, offsets, distance, p, m);
        }
    };
    RunMinima<V> m = StartMinima<V>(shift);
    for (int32_t p = 0; p + Group <= P; p += Group) group(p, m);
    // Mono columns left over after 16-column groups: eight or fewer take one
    // 128-bit group of eight ending at column P - 1.
    constexpr bool NarrowTail = Channels == 1 && V::Lanes == 2 && P % Group != 0 && P % Group <= 8;
    if constexpr (NarrowTail) {
        using N = Vec128<true>;
        RunMinima<N> n = StartMinima<N>(shift);
        DeshuffleGroup<N, P, Channels, F, Run>(block, out, offsets, distance, P - 8, n);
        if constexpr (F != Find::None) {
            for (int h = 0; h < RunSlots(Run); ++h) lowest[Run + h] = N::HasLowest(n.low[h]);
        }
    } else if constexpr (P % Group != 0) {
        group(P - Group, m);
    }
    if constexpr (F != Find::None && V::RowLanes) {
        lowest[Run] = V::HasLowestLane(m.low[0], 0);
        lowest[Run + 1] = V::HasLowestLane(m.low[0], 1);
    } else if constexpr (F != Find::None) {
        for (int h = 0; h < RunSlots(Run); ++h) lowest[Run + h] |= V::HasLowest(m.low[h]);
    }
}

// Whether any of PCM samples [from, to) equals its channel's code; `from` is
// even, so lane parity follows the channel in stereo.
inline bool ScanPcm(const uint8_t* pcm, int32_t from, int32_t to, uint32_t pair) {
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(pair));
    __m128i hit = _mm_setzero_si128();
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * i)), c));
    }
    bool found = _mm_movemask_epi8(hit) != 0;
    for (; i < to; ++i) {
        const uint32_t want = (i & 1) ? pair >> 16 : pair & 0xFFFF;
        found |= static_cast<uint32_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)) == want;
    }
    return found;
}

template <class V, int32_t P, int Channels, Find F>
bool DeshuffleAll(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                 uint32_t code) {
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm);
    // Mono compares every sample with the low half of the code.
    const uint32_t pair = Channels == 2 ? code : (code & 0xFFFF) * 0x10001u;
    const uint32_t shift = ((pair - 0x8000u) & 0xFFFFu) | ((((pair >> 16) - 0x8000u) & 0xFFFFu) << 16);
    bool lowest[Slots] = {};
    // Rows 32-35 first: at 48 and 44.1 kHz `count` cuts one of their slots,
    // which is read again below, and by then their stores have left the store
    // queue instead of holding the reads back.
    if constexpr (V::RowLanes) {
        DeshuffleRun<typename V::Columns, P, Channels, F, 4>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 0>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 2>(block, out, offsets, distance, shift, lowest);
    } else {
        DeshuffleRun<V, P, Channels, F, 4>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 0>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 1>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 2>(block, out, offsets, distance, shift, lowest);
        DeshuffleRun<V, P, Channels, F, 3>(block, out, offsets, distance, shift, lowest);
    }
    bool found = false;
    if constexpr (F != Find::None) {
        for (int s = 0; s < Slots; ++s) {
            const int32_t first = P * SlotRows[s];
            const int32_t end = P * SlotRows[s + 1];
            if (end <= count) {
                found |= lowest[s];
            } else if (first < count) {
                found |= ScanPcm(out, Channels * first, Channels * count, pair);
            }
        }
    }
    return found;
}

template <class V, int32_t P, int Channels>
bool DeshuffleScanAll(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                     uint32_t code) {
    const bool lowest = Channels == 2 ? code == 0x80008000u : (code & 0xFFFF) == 0x8000u;
    return lowest ? DeshuffleAll<V, P, Channels, Find::Lowest>(block, pcm, offsets, distance, count, code)
                  : DeshuffleAll<V, P, Channels, Find::Shifted>(block, pcm, offsets, distance, count, code);
}

#if TESSIVOX_ISA_LEVEL >= 3
using KernelVec = Vec256Rows;
#else
using KernelVec = Vec128<(TESSIVOX_ISA_LEVEL >= 2)>;
#endif

template <class System, int Channels, bool Scan>
bool DeshuffleKernel(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                     uint32_t code) {
    using V = KernelVec;
    if constexpr (Scan) {
        return DeshuffleScanAll<V, System::P, Channels>(block, pcm, offsets, distance, count, code);
    } else {
        return DeshuffleAll<V, System::P, Channels, Find::None>(block, pcm, offsets, distance, 0, 0);
    }
}

}  // namespace

#include "linear16/deshuffle16_members.h"

}  // namespace tessivox::TESSIVOX_ISA
