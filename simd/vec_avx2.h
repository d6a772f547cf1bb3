// 256-bit registers for the AVX2 16-bit kernels: two column groups of four
// audio DIF blocks, one per 128-bit lane, so that a PCM row of eight columns is
// one contiguous store. Internal linkage, as in vec_x86.h.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "simd/vec_x86.h"

namespace tessivox {
namespace {

struct Vec256 : VecOps<true> {
    static constexpr int32_t Lanes = 2;
    static constexpr bool RowLanes = false;
    using HalfRun = Vec256;

    // Broadcast loads and a blend put two 16-byte runs into the lanes without
    // a shuffle, which is the unit these kernels run short of.
    static Reg Load16(const uint8_t* a, const uint8_t* b) {
        const Reg lo = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
        const Reg hi = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
        return _mm256_blend_epi32(lo, hi, 0xF0);
    }
    static Reg Load8(const uint8_t* a, const uint8_t* b) {
        const Reg lo = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
        const Reg hi = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        return _mm256_blend_epi32(lo, hi, 0xF0);
    }
    static Reg LoadRow(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
    static Reg LoadRows(const uint8_t* a, const uint8_t*) { return LoadRow(a); }
    static Reg LoadRowsMono(const uint8_t* a, const uint8_t*) { return LoadRowMono(a); }
    // Eight samples: the first four to the low half of lane 0, the rest to lane 1.
    static Reg LoadRowMono(const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_permute4x64_epi64(_mm256_castsi128_si256(v), 0x50);
    }

    static void Store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), v); }
    static void StoreLanes(uint8_t* p, uint8_t*, Reg v) { Store(p, v); }
    static void StoreColumn(uint8_t* a, uint8_t* b, Reg v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(v, 1));
    }
    static void StoreColumnHalves(uint8_t* a0, uint8_t* b0, uint8_t* a1, uint8_t* b1, Reg v) {
        const __m128i lo = _mm256_castsi256_si128(v);
        const __m128i hi = _mm256_extracti128_si256(v, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a0), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a1), _mm_unpackhi_epi64(lo, lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b0), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b1), _mm_unpackhi_epi64(hi, hi));
    }

    static Reg Swap(Reg v) { return ShuffleBytes(v, SwapPattern()); }
    static Reg SwapSplit(Reg v) { return ShuffleBytes(v, SwapSplitPattern()); }
};

// Row lanes: one column group of four audio DIF blocks, rows j..j+7 in the low
// lane and j+8..j+15 in the high one, so that one 32-byte load takes 16 rows of
// a block and no blend is needed. The rows left over (32-35) go by Columns in
// the de-shuffle and by HalfRun, four columns at a time, in the shuffle.
struct Vec256Rows : Vec256 {
    using Columns = Vec256;
    static constexpr int32_t Lanes = 1;
    static constexpr bool RowLanes = true;
    using HalfRun = Vec128<true>;

    // 32 bytes from a; b = a + 16 names the high lane's rows.
    static Reg Load16(const uint8_t* a, const uint8_t*) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(a)); }
    // Rows of four columns: row a in the low lane, row b in the high one.
    static Reg LoadRows(const uint8_t* a, const uint8_t* b) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    static Reg LoadRowsMono(const uint8_t* a, const uint8_t* b) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    // A column's 16 rows, 32 bytes from a (the high lane's rows follow the low lane's).
    static void StoreColumn(uint8_t* a, uint8_t*, Reg v) { Store(a, v); }
    static void StoreLanes(uint8_t* a, uint8_t* b, Reg v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(v, 1));
    }
    static bool HasLowestLane(Reg v, int lane) {
        const Reg lowest = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(INT16_MIN));
        const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(lowest));
        return (lane == 0 ? bits & 0xFFFFu : bits >> 16) != 0;
    }
};

}  // namespace
}  // namespace tessivox
