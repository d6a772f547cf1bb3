// 128-bit lanes for the x86 16-bit kernels, one column group of four audio DIF
// blocks per lane. Included only by the per-instruction-set files, each built
// with its own flags: everything here has internal linkage so that no copy
// compiled for one set can stand in for another's at link time.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace tessivox {
namespace {

// The element operations of both register widths, one definition each; the
// 256-bit ones work within each 128-bit lane, as AVX2 does.
template <bool Wide>
auto ZeroReg() {
    if constexpr (Wide) return _mm256_setzero_si256(); else return _mm_setzero_si128();
}

template <bool Wide>
struct VecOps {
    using Reg = decltype(ZeroReg<Wide>());

    static Reg Lo16(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpacklo_epi16(a, b); else return _mm_unpacklo_epi16(a, b);
    }
    static Reg Hi16(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpackhi_epi16(a, b); else return _mm_unpackhi_epi16(a, b);
    }
    static Reg Lo32(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpacklo_epi32(a, b); else return _mm_unpacklo_epi32(a, b);
    }
    static Reg Hi32(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpackhi_epi32(a, b); else return _mm_unpackhi_epi32(a, b);
    }
    static Reg Lo64(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpacklo_epi64(a, b); else return _mm_unpacklo_epi64(a, b);
    }
    static Reg Hi64(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_unpackhi_epi64(a, b); else return _mm_unpackhi_epi64(a, b);
    }
    static Reg Sub16(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_sub_epi16(a, b); else return _mm_sub_epi16(a, b);
    }
    static Reg Min16(Reg a, Reg b) {
        if constexpr (Wide) return _mm256_min_epi16(a, b); else return _mm_min_epi16(a, b);
    }
    static Reg Splat16(int16_t v) {
        if constexpr (Wide) return _mm256_set1_epi16(v); else return _mm_set1_epi16(v);
    }
    static Reg Splat32(uint32_t v) {
        if constexpr (Wide) return _mm256_set1_epi32(static_cast<int32_t>(v)); else return _mm_set1_epi32(static_cast<int32_t>(v));
    }
    static Reg Highest() { return Splat16(INT16_MAX); }
    static bool HasLowest(Reg v) {
        if constexpr (Wide) {
            return _mm256_movemask_epi8(_mm256_cmpeq_epi16(v, Splat16(INT16_MIN))) != 0;
        } else {
            return _mm_movemask_epi8(_mm_cmpeq_epi16(v, Splat16(INT16_MIN))) != 0;
        }
    }
    // -32768 to -32767, every other value kept.
    static Reg AvoidInvalid(Reg v) {
        if constexpr (Wide) {
            return _mm256_adds_epi16(_mm256_subs_epi16(v, Splat16(1)), Splat16(1));
        } else {
            return _mm_adds_epi16(_mm_subs_epi16(v, Splat16(1)), Splat16(1));
        }
    }
    // The same byte order in every 128-bit lane.
    static Reg Bytes(__m128i pattern) {
        if constexpr (Wide) return _mm256_broadcastsi128_si256(pattern); else return pattern;
    }
    static Reg ShuffleBytes(Reg v, __m128i pattern) {
        if constexpr (Wide) return _mm256_shuffle_epi8(v, Bytes(pattern)); else return _mm_shuffle_epi8(v, pattern);
    }
};

// Each sample's two bytes exchanged.
inline __m128i SwapPattern() { return _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14); }
// Four sample frames (first, second channel) to the four first-channel samples
// then the four second-channel ones, each byte-swapped.
inline __m128i SwapSplitPattern() { return _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, 3, 2, 7, 6, 11, 10, 15, 14); }

template <bool Ssse3>
struct Vec128 : VecOps<false> {
    static constexpr int32_t Lanes = 1;
    static constexpr bool RowLanes = false;
    using HalfRun = Vec128;

    // 16 or 8 bytes from a; b names the second lane's column group, unused here.
    static Reg Load16(const uint8_t* a, const uint8_t*) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(a)); }
    static Reg Load8(const uint8_t* a, const uint8_t*) { return _mm_loadl_epi64(reinterpret_cast<const Reg*>(a)); }
    // One PCM row of the lanes' columns: four sample frames, or four samples.
    static Reg LoadRow(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
    static Reg LoadRowMono(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const Reg*>(p)); }
    // The row at a; b is for row lanes.
    static Reg LoadRows(const uint8_t* a, const uint8_t*) { return LoadRow(a); }
    static Reg LoadRowsMono(const uint8_t* a, const uint8_t*) { return LoadRowMono(a); }

    static void Store(uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
    // A PCM row of the lanes' columns; the second place is for row lanes.
    static void StoreLanes(uint8_t* p, uint8_t*, Reg v) { Store(p, v); }
    // Lane 0 to a, lane 1 to b.
    static void StoreColumn(uint8_t* a, uint8_t*, Reg v) { Store(a, v); }
    // Low 8 bytes of lane 0 to a0, its high 8 bytes to a1 (lane 1 to b0, b1).
    static void StoreColumnHalves(uint8_t* a0, uint8_t*, uint8_t* a1, uint8_t*, Reg v) {
        _mm_storel_epi64(reinterpret_cast<Reg*>(a0), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a1), _mm_unpackhi_epi64(v, v));
    }

    static Reg Swap(Reg v) {
        if constexpr (Ssse3) {
            return ShuffleBytes(v, SwapPattern());
        } else {
            return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        }
    }

    static Reg SwapSplit(Reg v) {
        if constexpr (Ssse3) {
            return ShuffleBytes(v, SwapSplitPattern());
        } else {
            v = Swap(v);
            v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
            v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
            return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
        }
    }
};

// Rows r0..r3 of four 32-bit columns into columns (and back).
template <class V>
void Transpose4x32(typename V::Reg& r0, typename V::Reg& r1, typename V::Reg& r2, typename V::Reg& r3) {
    const auto t0 = V::Lo32(r0, r1);
    const auto t1 = V::Lo32(r2, r3);
    const auto t2 = V::Hi32(r0, r1);
    const auto t3 = V::Hi32(r2, r3);
    r0 = V::Lo64(t0, t1);
    r1 = V::Hi64(t0, t1);
    r2 = V::Lo64(t2, t3);
    r3 = V::Hi64(t2, t3);
}

}  // namespace
}  // namespace tessivox
