// Eight 16-bit lanes of the 12-bit sample code for the x86 vector variants:
// sample groups to sign-extended codes and back, expansion and compression.
// Each variant's file includes this once; the unnamed namespace keeps every
// copy compiled with that file's instruction set. Ssse3 selects pshufb for
// byte moves and small powers of two; without it the same results come from
// SSE2 shifts, masks and the exponent field of a float. Compression takes the
// segment and shift from the exponent and mantissa of a float on every set.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

namespace tessivox {
namespace {

inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// 2^e for e from 0 to 14 per lane: a float whose exponent field is e + 127.
inline __m128i Pow2Sse2(__m128i e) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(0x3F800000);
    const __m128i lo = _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(e, zero), 23), one);
    const __m128i hi = _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(e, zero), 23), one);
    return _mm_packs_epi32(_mm_cvttps_epi32(_mm_castsi128_ps(lo)), _mm_cvttps_epi32(_mm_castsi128_ps(hi)));
}

// Four sample groups (12 bytes at p + skip, skip 0 or 4) into four pairs of
// lanes holding sign-extended codes, the first place in the even lane. A lane
// first holds g0:g2 (first place) or g1:(g2 << 4) (second place) as its
// high:low bytes; the arithmetic shift by 4 then leaves the code,
// sign-extended from bit 11.
template <bool Ssse3>
inline __m128i UnpackGroups4(const uint8_t* p, int skip) {
    const __m128i x = Load128(p);
    __m128i lanes;
    if constexpr (Ssse3) {
        // Byte k of x4 has the low nibble of byte k of x in its high nibble.
        const __m128i x4 = _mm_slli_epi16(x, 4);
        const __m128i first = skip == 0 ? _mm_setr_epi8(2, 0, -1, 1, 5, 3, -1, 4, 8, 6, -1, 7, 11, 9, -1, 10)
                                        : _mm_setr_epi8(6, 4, -1, 5, 9, 7, -1, 8, 12, 10, -1, 11, 15, 13, -1, 14);
        const __m128i low = skip == 0 ? _mm_setr_epi8(-1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1)
                                      : _mm_setr_epi8(-1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1);
        lanes = _mm_or_si128(_mm_shuffle_epi8(x, first), _mm_shuffle_epi8(x4, low));
    } else {
        // Dword i gets bytes 3i .. 3i+2 (g0, g1, g2) in its low three bytes.
        __m128i y = skip == 0 ? x : _mm_srli_si128(x, 4);
        const __m128i mask = _mm_setr_epi32(0xFFFFFF, 0, 0, 0);
        __m128i w = _mm_and_si128(y, mask);
        w = _mm_or_si128(w, _mm_and_si128(_mm_slli_si128(y, 1), _mm_slli_si128(mask, 4)));
        w = _mm_or_si128(w, _mm_and_si128(_mm_slli_si128(y, 2), _mm_slli_si128(mask, 8)));
        w = _mm_or_si128(w, _mm_and_si128(_mm_slli_si128(y, 3), _mm_slli_si128(mask, 12)));
        // Low word g0:g2, high word g1:(g2 << 4).
        lanes = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(w, 8), _mm_set1_epi32(0xFF00)),
                             _mm_and_si128(_mm_srli_epi32(w, 16), _mm_set1_epi32(0xFF)));
        const __m128i highByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        lanes = _mm_or_si128(lanes, _mm_and_si128(_mm_slli_epi32(w, 16), highByte));
        lanes = _mm_or_si128(lanes, _mm_and_si128(_mm_slli_epi32(w, 4), _mm_set1_epi32(0x00F00000)));
    }
    return _mm_srai_epi16(lanes, 4);
}

// v: codes sign-extended to 16 bits. With m the sign mask, u = v ^ m holds
// k = t or 15 - t (t the segment) in its high byte; e = max(k - 1, 0) and the
// sample is (v - (256e ^ m)) * 2^e, which for negative codes is
// (v + 1 + 256e) * 2^e.
template <bool Ssse3>
inline __m128i ExpandCodes(__m128i v) {
    const __m128i m = _mm_cmpgt_epi16(_mm_setzero_si128(), v);
    const __m128i u = _mm_xor_si128(v, m);
    const __m128i e8 =
        _mm_subs_epu16(_mm_and_si128(u, _mm_set1_epi16(static_cast<int16_t>(0xFF00))), _mm_set1_epi16(0x0100));
    const __m128i base = _mm_sub_epi16(v, _mm_xor_si128(e8, m));
    __m128i scale;
    if constexpr (Ssse3) {
        // A byte shuffle by u puts 2^e, looked up by k, in the high byte of the lane.
        scale = _mm_srli_epi16(
            _mm_shuffle_epi8(_mm_setr_epi8(1, 1, 2, 4, 8, 16, 32, 64, 0, 0, 0, 0, 0, 0, 0, 0), u), 8);
    } else {
        scale = Pow2Sse2(_mm_srli_epi16(e8, 8));
    }
    return _mm_mullo_epi16(base, scale);
}

// Sixteen-bit samples to 12-bit codes (low 12 bits of each lane). With
// w = x for x >= 0 and -x - 2 below, the code is C(w), or ~C(w) - 1 for a
// negative x, where C(w) = (w >> s) + 256 s. For w >= 256 the float of w
// holds floor(log2 w) + 127 in its exponent and the 8 bits after the leading
// one at the top of its mantissa, so its bits >> 15, less 134 * 256, are C(w);
// below 256, C(w) = w.
inline __m128i CompressSamples(__m128i x) {
    const __m128i sign = _mm_srai_epi16(x, 15);
    const __m128i w = _mm_add_epi16(_mm_xor_si128(x, sign), sign);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(134 << 23);
    const __m128i lo = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)));
    const __m128i hi = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)));
    const __m128i c = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(lo, bias), 15),
                                      _mm_srai_epi32(_mm_sub_epi32(hi, bias), 15));
    const __m128i big = _mm_cmpgt_epi16(w, _mm_set1_epi16(255));
    const __m128i cw = _mm_or_si128(_mm_and_si128(big, c), _mm_andnot_si128(big, w));
    // Values below -2047 become -2047, so the invalid code 0x800 never appears.
    const __m128i y = _mm_max_epi16(_mm_add_epi16(_mm_xor_si128(cw, sign), sign), _mm_set1_epi16(-2047));
    return _mm_and_si128(y, _mm_set1_epi16(0x0FFF));
}

// Codes of four groups (first place in the even lanes) into the 12 bytes of
// those groups, in the low 12 bytes of the result.
template <bool Ssse3>
inline __m128i PackGroups4(__m128i codes) {
    if constexpr (Ssse3) {
        // As PackGroups8: g0 in byte 1, g1 in byte 3 and g2 in byte 0 of each dword.
        const __m128i low = _mm_and_si128(_mm_srli_epi32(codes, 16), _mm_set1_epi32(0xF));
        return _mm_shuffle_epi8(_mm_or_si128(_mm_slli_epi16(codes, 4), low),
                                _mm_setr_epi8(1, 3, 0, 5, 7, 4, 9, 11, 8, 13, 15, 12, -1, -1, -1, -1));
    }
    // Dword: g0 = first >> 4, g1 = second >> 4, g2 = (first & 15) << 4 | (second & 15).
    const __m128i first = _mm_and_si128(codes, _mm_set1_epi32(0xFFFF));
    const __m128i second = _mm_srli_epi32(codes, 16);
    __m128i w = _mm_srli_epi32(first, 4);
    w = _mm_or_si128(w, _mm_and_si128(_mm_slli_epi32(second, 4), _mm_set1_epi32(0xFF00)));
    w = _mm_or_si128(w, _mm_slli_epi32(_mm_and_si128(first, _mm_set1_epi32(0xF)), 20));
    w = _mm_or_si128(w, _mm_slli_epi32(_mm_and_si128(second, _mm_set1_epi32(0xF)), 16));
    const __m128i mask = _mm_setr_epi32(0xFFFFFF, 0, 0, 0);
    __m128i out = _mm_and_si128(w, mask);
    out = _mm_or_si128(out, _mm_srli_si128(_mm_and_si128(w, _mm_slli_si128(mask, 4)), 1));
    out = _mm_or_si128(out, _mm_srli_si128(_mm_and_si128(w, _mm_slli_si128(mask, 8)), 2));
    return _mm_or_si128(out, _mm_srli_si128(_mm_and_si128(w, _mm_slli_si128(mask, 12)), 3));
}

inline void Store12(uint8_t* p, __m128i bytes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
    const auto tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(p + 8, &tail, 4);
}

#if TESSIVOX_ISA_LEVEL >= 3
inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// CompressSamples on sixteen lanes, leaving the codes in the low 12 bits of
// each lane (the bits above are not cleared: PackGroups8 drops them). The
// second place of each sample frame goes to the float with its low 16 bits
// in place, so both places need only masks; a shift each brings the bits of
// both floats to their words, and one subtraction of each word's bias gives
// C(w) (the bias is a multiple of 2^15, so it may as well come after the shift).
inline __m256i CompressSamples16(__m256i x) {
    const __m256i sign = _mm256_cmpgt_epi16(_mm256_setzero_si256(), x);
    const __m256i w = _mm256_max_epi16(x, _mm256_sub_epi16(_mm256_set1_epi16(-2), x));
    const __m256i lo = _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))));
    const __m256i hi =
        _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_and_si256(w, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)))));
    const __m256i bits = _mm256_blend_epi16(_mm256_srli_epi32(lo, 15), _mm256_slli_epi32(hi, 1), 0xAA);
    const __m256i c = _mm256_sub_epi16(bits, _mm256_set1_epi32(static_cast<int>((150u << 24) | (134u << 8))));
    const __m256i cw = _mm256_blendv_epi8(w, c, _mm256_cmpgt_epi16(w, _mm256_set1_epi16(255)));
    return _mm256_max_epi16(_mm256_add_epi16(_mm256_xor_si256(cw, sign), sign), _mm256_set1_epi16(-2047));
}

// Codes of eight groups (first place in the even lanes) into their bytes, the
// four groups of each 128-bit lane in its low 12 bytes. With the codes shifted
// up by 4, byte 1 of a group's dword is g0, byte 3 g1 and byte 0 the low
// nibble of the first place above four zero bits, where the second place's
// low nibble goes.
inline __m256i PackGroups8(__m256i codes) {
    const __m256i low = _mm256_and_si256(_mm256_srli_epi32(codes, 16), _mm256_set1_epi32(0xF));
    const __m256i order = _mm256_setr_epi8(1, 3, 0, 5, 7, 4, 9, 11, 8, 13, 15, 12, -1, -1, -1, -1,
                                           1, 3, 0, 5, 7, 4, 9, 11, 8, 13, 15, 12, -1, -1, -1, -1);
    return _mm256_shuffle_epi8(_mm256_or_si256(_mm256_slli_epi16(codes, 4), low), order);
}

#endif

// The interleaves of a 4 x 4 transpose, on 128-bit vectors and, at AVX2, on
// each 128-bit lane of 256-bit ones.
inline __m128i Lo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i Hi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i Lo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i Hi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
#if TESSIVOX_ISA_LEVEL >= 3
inline __m256i Lo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m256i Hi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
inline __m256i Lo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
inline __m256i Hi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
#endif

// 4 x 4 transpose of 32-bit lanes (in each 128-bit lane): row i of the result
// is lane i of a, b, c, d.
template <class V>
inline void Transpose4x4(V& a, V& b, V& c, V& d) {
    const V ab0 = Lo32(a, b);
    const V ab1 = Hi32(a, b);
    const V cd0 = Lo32(c, d);
    const V cd1 = Hi32(c, d);
    a = Lo64(ab0, cd0);
    b = Hi64(ab0, cd0);
    c = Lo64(ab1, cd1);
    d = Hi64(ab1, cd1);
}

}  // namespace
}  // namespace tessivox
