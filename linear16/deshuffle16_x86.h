// The x86 16-bit de-shuffle, shared by the SSE2, SSSE3 and AVX2 files. Each step
// takes a group of four columns per lane and reads each of their audio DIF
// blocks' 72 data bytes front to back, as five runs of rows (8, 8, 8, 8, 4):
// byte swap, interleave the channels, transpose, and store whole PCM rows.
//
// Scan kernels keep the running minimum of every stored row, shifted so that
// the invalid code becomes -32768, in one accumulator per slot of rows (the
// four runs of eight, then rows 32-33 and 34-35). A slot wholly below `count`
// answers from its minimum; only the slot that `count` cuts is read again.
#pragma once

#include <cstdint>
#include <cstring>

#include "format/dif_layout.h"
#include "linear16/vec_x86.h"

namespace tessivox {
namespace {

inline constexpr int32_t Rows16 = 36;
inline constexpr int32_t RowRuns = 5;
inline constexpr int32_t RunRows = 8;
inline constexpr int32_t Slots = 6;
inline constexpr int32_t SlotRows[Slots + 1] = {0, 8, 16, 24, 32, 34, 36};

// r is the row within the run.
constexpr int SlotOf(int run, int r) { return run < RowRuns - 1 ? run : RowRuns - 1 + r / 2; }

// How a kernel looks for the invalid code: not at all, for 0x8000 (the minimum
// itself), or for any code, each sample first shifted by code - 0x8000.
enum class Find { None, Lowest, Shifted };

template <class V>
struct Finder {
    typename V::Reg shift;
    typename V::Reg slot[Slots];
};

template <class V, Find F>
typename V::Reg Seen(const Finder<V>& f, typename V::Reg v) {
    return F == Find::Shifted ? V::Sub16(v, f.shift) : v;
}

// Folds rows into a slot's minimum as a tree, so that the slot itself is
// touched once per run.
template <class V, Find F>
void Note(Finder<V>& f, int slot, typename V::Reg a, typename V::Reg b) {
    if constexpr (F != Find::None) f.slot[slot] = V::Min16(f.slot[slot], V::Min16(Seen<V, F>(f, a), Seen<V, F>(f, b)));
}
template <class V, Find F>
void Note(Finder<V>& f, int slot, typename V::Reg a, typename V::Reg b, typename V::Reg c, typename V::Reg d) {
    if constexpr (F != Find::None) {
        const auto ab = V::Min16(Seen<V, F>(f, a), Seen<V, F>(f, b));
        const auto cd = V::Min16(Seen<V, F>(f, c), Seen<V, F>(f, d));
        f.slot[slot] = V::Min16(f.slot[slot], V::Min16(ab, cd));
    }
}

template <class V, int32_t P, int Channels, Find F>
void DeshuffleGroup(const uint8_t* block, uint8_t* out, const int32_t* offsets, int32_t distance, int32_t p,
                    Finder<V>& f) {
    using Reg = typename V::Reg;
    const uint8_t* a[4];
    const uint8_t* b[4];
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        a[i] = block + offsets[p + i];
        b[i] = V::Lanes == 2 ? block + offsets[p + 4 + i] : a[i];
    }
    // Sample frame (or sample) n = P*j + p of the lanes' first column.
    constexpr int32_t Frame = 2 * Channels;
    const auto row = [&](int32_t j) { return out + Frame * (P * j + p); };
#pragma GCC unroll 8
    for (int run = 0; run < RowRuns; ++run) {
        const int32_t j = RunRows * run;
        const bool half = run == RowRuns - 1;
        Reg x[4], y[4];
#pragma GCC unroll 8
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
#pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                lo[i] = V::Lo16(x[i], y[i]);
                hi[i] = V::Hi16(x[i], y[i]);
            }
            Transpose4x32<V>(lo[0], lo[1], lo[2], lo[3]);
#pragma GCC unroll 8
            for (int r = 0; r < 4; ++r) V::Store(row(j + r), lo[r]);
            if (half) {
                Note<V, F>(f, SlotOf(run, 0), lo[0], lo[1]);
                Note<V, F>(f, SlotOf(run, 2), lo[2], lo[3]);
            } else {
                Transpose4x32<V>(hi[0], hi[1], hi[2], hi[3]);
#pragma GCC unroll 8
                for (int r = 0; r < 4; ++r) V::Store(row(j + 4 + r), hi[r]);
                Note<V, F>(f, run, lo[0], lo[1], lo[2], lo[3]);
                Note<V, F>(f, run, hi[0], hi[1], hi[2], hi[3]);
            }
        } else {
            // Pairs of rows, four columns each: (j, j+1), (j+2, j+3), ...
            const Reg t0 = V::Lo16(x[0], x[1]);
            const Reg t1 = V::Lo16(x[2], x[3]);
            const Reg r01 = V::Lo32(t0, t1);
            const Reg r23 = V::Hi32(t0, t1);
            V::StoreRowPair(row(j), row(j + 1), r01);
            V::StoreRowPair(row(j + 2), row(j + 3), r23);
            if (half) {
                Note<V, F>(f, SlotOf(run, 0), r01, r01);
                Note<V, F>(f, SlotOf(run, 2), r23, r23);
            } else {
                const Reg t2 = V::Hi16(x[0], x[1]);
                const Reg t3 = V::Hi16(x[2], x[3]);
                const Reg r45 = V::Lo32(t2, t3);
                const Reg r67 = V::Hi32(t2, t3);
                V::StoreRowPair(row(j + 4), row(j + 5), r45);
                V::StoreRowPair(row(j + 6), row(j + 7), r67);
                Note<V, F>(f, run, r01, r23, r45, r67);
            }
        }
    }
}

// The columns that no group of four covers (one in 525/60, two in 625/50):
// each block is byte-swapped and interleaved into its PCM rows in a local
// buffer, then spread over the rows one sample (frame) at a time.
template <class V, int32_t P, int Channels, Find F>
void DeshuffleTail(const uint8_t* block, uint8_t* out, const int32_t* offsets, int32_t distance, int32_t p,
                   const __m128i (&shift)[2], Finder<V>& f) {
    constexpr int32_t Frame = 2 * Channels;
    for (; p < P; ++p) {
        const uint8_t* column = block + offsets[p];
        alignas(16) uint8_t rows[Frame * Rows16];
#pragma GCC unroll 8
        for (int run = 0; run < RowRuns; ++run) {
            const int32_t j = RunRows * run;
            const bool half = run == RowRuns - 1;
            const auto load = [&](const uint8_t* at) {
                return V::Swap(half ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))
                                    : _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
            };
            const __m128i x = load(column + 2 * j);
            __m128i seen = F == Find::Shifted ? _mm_sub_epi16(x, shift[0]) : x;
            if constexpr (Channels == 2) {
                const __m128i y = load(column + distance + 2 * j);
                seen = _mm_min_epi16(seen, F == Find::Shifted ? _mm_sub_epi16(y, shift[1]) : y);
                _mm_store_si128(reinterpret_cast<__m128i*>(rows + Frame * j), _mm_unpacklo_epi16(x, y));
                if (!half) _mm_store_si128(reinterpret_cast<__m128i*>(rows + Frame * j + 16), _mm_unpackhi_epi16(x, y));
            } else if (half) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + Frame * j), x);
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(rows + Frame * j), x);
            }
            if constexpr (F != Find::None) {
                if (half) {
                    // Rows 32-33 are the first 32 bits of each channel's run, rows 34-35 the next.
                    f.slot[Slots - 2] = V::Min16(f.slot[Slots - 2], _mm_shuffle_epi32(seen, 0x00));
                    f.slot[Slots - 1] = V::Min16(f.slot[Slots - 1], _mm_shuffle_epi32(seen, 0x55));
                } else {
                    f.slot[run] = V::Min16(f.slot[run], seen);
                }
            }
        }
        for (int32_t j = 0; j < Rows16; ++j) std::memcpy(out + Frame * (P * j + p), rows + Frame * j, Frame);
    }
}

// Whether any of PCM samples [from, to) equals its channel's code; `from` is
// even, so lane parity follows the channel in stereo.
template <int Channels>
bool ScanPcm(const uint8_t* pcm, int32_t from, int32_t to, uint32_t pair) {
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

template <class V>
Finder<V> StartFinder(uint32_t shift) {
    Finder<V> f{V::Splat32(shift), {}};
    for (auto& s : f.slot) s = V::Highest();
    return f;
}

// Wide groups as long as they fit, then 128-bit groups, then the tail columns.
template <class Wide, class Narrow, int32_t P, int Channels, Find F>
bool Deshuffle16(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                 uint32_t code) {
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm);
    // Mono compares every sample with the low half of the code.
    const uint32_t pair = Channels == 2 ? code : (code & 0xFFFF) * 0x10001u;
    const uint32_t shift = ((pair - 0x8000u) & 0xFFFFu) | ((((pair >> 16) - 0x8000u) & 0xFFFFu) << 16);
    // Ask for every audio DIF block's data up front, in frame order, so that a
    // frame coming from memory has its misses in flight together.
    for (int c = 0; c < Channels; ++c) {
        for (int32_t s = 0; s < P / AudioBlocksPerSequence; ++s) {
            for (int32_t a = 0; a < AudioBlocksPerSequence; ++a) {
                const char* data = reinterpret_cast<const char*>(block) + c * distance + SequenceBytes * s +
                                   AudioBlockStart + AudioBlockStride * a + AudioDataStart;
                _mm_prefetch(data, _MM_HINT_T0);
                _mm_prefetch(data + AudioDataBytes - 1, _MM_HINT_T0);
            }
        }
    }
    bool lowest[Slots] = {};
    int32_t p = 0;
    {
        Finder<Wide> f = StartFinder<Wide>(shift);
        for (; p + 4 * Wide::Lanes <= P; p += 4 * Wide::Lanes) {
            DeshuffleGroup<Wide, P, Channels, F>(block, out, offsets, distance, p, f);
        }
        if constexpr (F != Find::None) {
            for (int s = 0; s < Slots; ++s) lowest[s] = Wide::HasLowest(f.slot[s]);
        }
    }
    Finder<Narrow> f = StartFinder<Narrow>(shift);
    if constexpr (Narrow::Lanes != Wide::Lanes) {
        for (; p + 4 <= P; p += 4) DeshuffleGroup<Narrow, P, Channels, F>(block, out, offsets, distance, p, f);
    }
    const __m128i tailShift[2] = {_mm_set1_epi16(static_cast<int16_t>(shift & 0xFFFF)),
                                  _mm_set1_epi16(static_cast<int16_t>(shift >> 16))};
    DeshuffleTail<Narrow, P, Channels, F>(block, out, offsets, distance, p, tailShift, f);
    if constexpr (F == Find::None) {
        return false;
    } else {
        bool found = false;
        for (int s = 0; s < Slots; ++s) {
            const int32_t first = P * SlotRows[s];
            const int32_t end = P * SlotRows[s + 1];
            if (end <= count) {
                found |= lowest[s] || Narrow::HasLowest(f.slot[s]);
            } else if (first < count) {
                found |= ScanPcm<Channels>(out, Channels * first, Channels * count, pair);
            }
        }
        return found;
    }
}

template <class Wide, class Narrow, int32_t P, int Channels>
bool DeshuffleScan16(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t distance, int32_t count,
                     uint32_t code) {
    const bool lowest = Channels == 2 ? code == 0x80008000u : (code & 0xFFFF) == 0x8000u;
    return lowest ? Deshuffle16<Wide, Narrow, P, Channels, Find::Lowest>(block, pcm, offsets, distance, count, code)
                  : Deshuffle16<Wide, Narrow, P, Channels, Find::Shifted>(block, pcm, offsets, distance, count, code);
}

}  // namespace
}  // namespace tessivox
