// AVX2 12-bit decoders: eight columns of sample groups per step, the 128-bit
// lanes holding columns p .. p+3 and p+4 .. p+7, so that after the transpose
// within each lane a row of eight consecutive sample frames is one store. The
// last step overlaps the one before it and writes some sample frames twice.
#include <immintrin.h>

#include "nonlinear12/decode12.h"
#include "nonlinear12/decode12_x86.h"

namespace tessivox::avx2 {
namespace {

inline __m256i Load2x128(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo)), Load128(hi), 1);
}

// As UnpackGroups4, on two columns at once.
inline __m256i UnpackGroups4x2(const uint8_t* lo, const uint8_t* hi, int skip) {
    const __m256i x = Load2x128(lo, hi);
    const __m256i x4 = _mm256_slli_epi16(x, 4);
    const __m256i first =
        skip == 0 ? _mm256_setr_epi8(2, 0, -1, 1, 5, 3, -1, 4, 8, 6, -1, 7, 11, 9, -1, 10, 2, 0, -1, 1, 5, 3, -1, 4, 8,
                                     6, -1, 7, 11, 9, -1, 10)
                  : _mm256_setr_epi8(6, 4, -1, 5, 9, 7, -1, 8, 12, 10, -1, 11, 15, 13, -1, 14, 6, 4, -1, 5, 9, 7, -1,
                                     8, 12, 10, -1, 11, 15, 13, -1, 14);
    const __m256i low =
        skip == 0 ? _mm256_setr_epi8(-1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1, -1,
                                     -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1)
                  : _mm256_setr_epi8(-1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1, 6, -1, -1,
                                     -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1);
    return _mm256_srai_epi16(_mm256_or_si256(_mm256_shuffle_epi8(x, first), _mm256_shuffle_epi8(x4, low)), 4);
}

// As ExpandCodes, on sixteen lanes.
inline __m256i ExpandCodes16(__m256i v) {
    const __m256i m = _mm256_cmpgt_epi16(_mm256_setzero_si256(), v);
    const __m256i u = _mm256_xor_si256(v, m);
    const __m256i e8 = _mm256_subs_epu16(_mm256_and_si256(u, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))),
                                         _mm256_set1_epi16(0x0100));
    const __m256i base = _mm256_sub_epi16(v, _mm256_xor_si256(e8, m));
    const __m256i scale = _mm256_srli_epi16(
        _mm256_shuffle_epi8(_mm256_setr_epi8(1, 1, 2, 4, 8, 16, 32, 64, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4, 8, 16, 32,
                                             64, 0, 0, 0, 0, 0, 0, 0, 0),
                            u),
        8);
    return _mm256_mullo_epi16(base, scale);
}

inline void Transpose4x4x2(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b);
    const __m256i ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d);
    const __m256i cd1 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(ab0, cd0);
    b = _mm256_unpackhi_epi64(ab0, cd0);
    c = _mm256_unpacklo_epi64(ab1, cd1);
    d = _mm256_unpackhi_epi64(ab1, cd1);
}

inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Two rows of eight sample frames (codes or samples) to one sample place: row
// a in the low, row b in the high 16 bytes.
template <SamplePlace Place>
inline __m256i PlaceOf2Rows8(__m256i a, __m256i b) {
    __m256i packed;
    if constexpr (Place == SamplePlace::First) {
        packed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                    _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
    } else {
        packed = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
    }
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// As BelowCount, on sixteen lanes.
inline __m256i BelowCount8(__m256i v, __m256i at, int32_t frames) {
    const __m256i keep = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(frames)), at);
    return _mm256_blendv_epi8(_mm256_set1_epi16(INT16_MAX), v, keep);
}

// As DecodeQuad4, on eight columns.
template <class System, SamplePlace Place, bool Last>
inline void DecodeQuad8(const uint8_t* const (&c)[8], int32_t at, int skip, int16_t* pcm, int32_t n0,
                        __m256i& lowest, int32_t frames) {
    constexpr int32_t P = System::P;
    __m256i r0 = UnpackGroups4x2(c[0] + at, c[4] + at, skip);
    __m256i r1 = UnpackGroups4x2(c[1] + at, c[5] + at, skip);
    __m256i r2 = UnpackGroups4x2(c[2] + at, c[6] + at, skip);
    __m256i r3 = UnpackGroups4x2(c[3] + at, c[7] + at, skip);
    if constexpr (Place == SamplePlace::Both) {
        r0 = ExpandCodes16(r0);
        r1 = ExpandCodes16(r1);
        r2 = ExpandCodes16(r2);
        r3 = ExpandCodes16(r3);
        Transpose4x4x2(r0, r1, r2, r3);
        __m256i m = _mm256_min_epi16(_mm256_min_epi16(r0, r1), r2);
        if constexpr (Last) {
            const __m256i frame = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(n0 + 3 * P)),
                                                   _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
            m = _mm256_min_epi16(m, BelowCount8(r3, frame, frames));
        } else {
            m = _mm256_min_epi16(m, r3);
        }
        lowest = _mm256_min_epi16(lowest, m);
        Store256(pcm + 2 * n0, r0);
        Store256(pcm + 2 * (n0 + P), r1);
        Store256(pcm + 2 * (n0 + 2 * P), r2);
        Store256(pcm + 2 * (n0 + 3 * P), r3);
    } else {
        Transpose4x4x2(r0, r1, r2, r3);
        const __m256i a = ExpandCodes16(PlaceOf2Rows8<Place>(r0, r1));
        const __m256i b = ExpandCodes16(PlaceOf2Rows8<Place>(r2, r3));
        if constexpr (Last) {
            const __m256i frame =
                _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(n0 + 3 * P)),
                                 _mm256_setr_epi16(-30000, -30000, -30000, -30000, -30000, -30000, -30000, -30000, 0,
                                                   1, 2, 3, 4, 5, 6, 7));
            lowest = _mm256_min_epi16(lowest, _mm256_min_epi16(a, BelowCount8(b, frame, frames)));
        } else {
            lowest = _mm256_min_epi16(lowest, _mm256_min_epi16(a, b));
        }
        Store128(pcm + n0, _mm256_castsi256_si128(a));
        Store128(pcm + n0 + P, _mm256_extracti128_si256(a, 1));
        Store128(pcm + n0 + 2 * P, _mm256_castsi256_si128(b));
        Store128(pcm + n0 + 3 * P, _mm256_extracti128_si256(b, 1));
    }
}

template <class System, SamplePlace Place>
inline void DecodeColumns8(const uint8_t* block, int16_t* pcm, int32_t p, __m256i& lowest, int32_t frames) {
    const int32_t* offsets = ColumnOffsets<System>;
    const uint8_t* const c[8] = {block + offsets[p],     block + offsets[p + 1], block + offsets[p + 2],
                                 block + offsets[p + 3], block + offsets[p + 4], block + offsets[p + 5],
                                 block + offsets[p + 6], block + offsets[p + 7]};
    for (int32_t q = 0; q < 5; ++q) {
        DecodeQuad8<System, Place, false>(c, QuadLoad(q), QuadSkip(q), pcm, p + System::P * 4 * q, lowest, frames);
    }
    DecodeQuad8<System, Place, true>(c, QuadLoad(5), QuadSkip(5), pcm, p + System::P * 20, lowest, frames);
}

template <class System, SamplePlace Place, bool Scan>
bool DecodeNonlinear12Avx2(const uint8_t* block, int16_t* pcm, int32_t count) {
    static_assert(System::P >= 8);
    TouchChannelBlock<System>(block);
    __m256i lowest = _mm256_set1_epi16(INT16_MAX);
    const int32_t frames = ScanFrames<System>(count);
    int32_t p = 0;
    for (; p + 8 <= System::P; p += 8) DecodeColumns8<System, Place>(block, pcm, p, lowest, frames);
    if (p < System::P) DecodeColumns8<System, Place>(block, pcm, System::P - 8, lowest, frames);
    if constexpr (Scan) {
        const __m128i both = _mm_min_epi16(_mm256_castsi256_si128(lowest), _mm256_extracti128_si256(lowest, 1));
        return FoundInvalid<System, Place>(pcm, frames, both);
    } else {
        return false;
    }
}

}  // namespace

void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System525, SamplePlace::Both, false>(block, pcm, 0);
}
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System525, SamplePlace::First, false>(block, pcm, 0);
}
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System525, SamplePlace::Second, false>(block, pcm, 0);
}
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System625, SamplePlace::Both, false>(block, pcm, 0);
}
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System625, SamplePlace::First, false>(block, pcm, 0);
}
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12Avx2<System625, SamplePlace::Second, false>(block, pcm, 0);
}

bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System525, SamplePlace::Both, true>(block, pcm, count);
}
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System525, SamplePlace::First, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System525, SamplePlace::Second, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System625, SamplePlace::Both, true>(block, pcm, count);
}
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System625, SamplePlace::First, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12Avx2<System625, SamplePlace::Second, true>(block, pcm, count);
}

}  // namespace tessivox::avx2
