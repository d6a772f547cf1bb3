// The x86 12-bit decoders, built once per instruction set (cmake/simd.cmake);
// SSE2 and SSSE3 work on eight 16-bit lanes. The sample groups of a channel
// block form a matrix of 24 rows and P columns (column p is the audio DIF block
// at BlockOffsets[p]); four columns are taken at a time, four rows of each
// unpacked and expanded, and a 4 x 4 transpose of sample frames turns them into
// four runs of four consecutive groups of the PCM order. The last step
// overlaps the one before it when P is not a multiple of four, so some sample
// frames are written twice with the same values.

#include <immintrin.h>

#include "format/block_offsets.h"
#include "format/dif_layout.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/nonlinear12_x86.h"
#include "nonlinear12/sample_place.h"

namespace tessivox::TESSIVOX_ISA {
namespace {

// A constant, so that no out-of-line accessor is compiled with this file's flags.
template <class System>
constexpr const int32_t* ColumnOffsets = System::P == System525::P ? BlockOffsets525.data() : BlockOffsets625.data();

// Rows 4q .. 4q + 3 of a column: the last quad is loaded 4 bytes early so
// that no load runs past byte 79 of the audio DIF block.
constexpr int32_t QuadLoad(int32_t q) { return q < 5 ? 12 * q : 56; }
constexpr int QuadSkip(int32_t q) { return q < 5 ? 0 : 4; }

// Reads a byte of every line of the channel block's audio data up front, in
// the column order of the steps, so that a channel block coming from memory
// has its misses in flight together; prefetch hints gained little on these
// scattered lines. Volatile reads keep the compiler from dropping the reads.
template <class System>
inline void TouchChannelBlock(const uint8_t* block) {
    const volatile uint8_t* bytes = block;
#pragma GCC unroll 54
    for (int32_t p = 0; p < System::P; ++p) {
        const int32_t at = ColumnOffsets<System>[p];
        static_cast<void>(bytes[at]);
        static_cast<void>(bytes[at + AudioDataBytes - 1]);
    }
}

// Whether any of PCM samples [from, to) is the invalid code's sample.
inline bool ScanPcm12(const int16_t* pcm, int32_t from, int32_t to) {
    const __m128i invalid = _mm_set1_epi16(InvalidSample12);
    __m128i hit = _mm_setzero_si128();
    int32_t i = from;
    for (; i + 8 <= to; i += 8) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(Load128(pcm + i), invalid));
    bool found = _mm_movemask_epi8(hit) != 0;
    for (; i < to; ++i) {
        int16_t v;
        std::memcpy(&v, pcm + i, 2);
        found |= v == InvalidSample12;
    }
    return found;
}

// The sample frames a Scan decoder looks through: count within the channel block.
template <class System>
constexpr int32_t ScanFrames(int32_t count) {
    return count < 0 ? 0 : count < System::Groups12 ? count : System::Groups12;
}

// Rows 0 to 22 come before every frame count of a real frame, so the kernels
// keep the smallest sample of those rows and of the frames of row 23 below the
// count; for a smaller count the PCM is read back instead.
template <class System, SamplePlace Place>
inline bool FoundInvalid(const int16_t* pcm, int32_t frames, __m128i lowest) {
    if (frames < 23 * System::P) {
        return ScanPcm12(pcm, 0, (Place == SamplePlace::Both ? 2 : 1) * frames);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(lowest, _mm_set1_epi16(InvalidSample12))) != 0;
}

// v where the frame index in `at` lies below `frames`, else the largest sample.
inline __m128i BelowCount(__m128i v, __m128i at, int32_t frames) {
    const __m128i keep = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(frames)), at);
    return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi16(INT16_MAX)));
}

// Two rows of sample frames (codes or samples) to one sample place: row a in
// the low, row b in the high 8 bytes.
template <SamplePlace Place>
inline __m128i PlaceOf2Rows(__m128i a, __m128i b) {
    if constexpr (Place == SamplePlace::First) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    } else {
        return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    }
}

inline void StoreLow64(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
inline void StoreHigh64(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), _mm_unpackhi_epi64(v, v)); }

// Rows 4q .. 4q + 3 of four consecutive columns, stored at n0 + P*r for row r.
// One sample place is taken out of the codes before the expansion, so that
// each expansion serves two rows. Of row 23 (the last row of the last quad)
// only the frames below `frames` count for `lowest`.
template <class System, SamplePlace Place, bool Ssse3, bool Last>
inline void DecodeQuad4(const uint8_t* const (&c)[4], int32_t at, int skip, int16_t* pcm, int32_t n0,
                        __m128i& lowest, int32_t frames) {
    constexpr int32_t P = System::P;
    __m128i r0 = UnpackGroups4<Ssse3>(c[0] + at, skip);
    __m128i r1 = UnpackGroups4<Ssse3>(c[1] + at, skip);
    __m128i r2 = UnpackGroups4<Ssse3>(c[2] + at, skip);
    __m128i r3 = UnpackGroups4<Ssse3>(c[3] + at, skip);
    if constexpr (Place == SamplePlace::Both) {
        r0 = ExpandCodes<Ssse3>(r0);
        r1 = ExpandCodes<Ssse3>(r1);
        r2 = ExpandCodes<Ssse3>(r2);
        r3 = ExpandCodes<Ssse3>(r3);
        Transpose4x4(r0, r1, r2, r3);
        __m128i m = _mm_min_epi16(_mm_min_epi16(r0, r1), r2);
        if constexpr (Last) {
            const __m128i frame = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(n0 + 3 * P)),
                                                _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3));
            m = _mm_min_epi16(m, BelowCount(r3, frame, frames));
        } else {
            m = _mm_min_epi16(m, r3);
        }
        lowest = _mm_min_epi16(lowest, m);
        Store128(pcm + 2 * n0, r0);
        Store128(pcm + 2 * (n0 + P), r1);
        Store128(pcm + 2 * (n0 + 2 * P), r2);
        Store128(pcm + 2 * (n0 + 3 * P), r3);
    } else {
        Transpose4x4(r0, r1, r2, r3);
        const __m128i a = ExpandCodes<Ssse3>(PlaceOf2Rows<Place>(r0, r1));
        const __m128i b = ExpandCodes<Ssse3>(PlaceOf2Rows<Place>(r2, r3));
        if constexpr (Last) {
            const __m128i frame = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(n0 + 3 * P)),
                                                _mm_setr_epi16(-30000, -30000, -30000, -30000, 0, 1, 2, 3));
            lowest = _mm_min_epi16(lowest, _mm_min_epi16(a, BelowCount(b, frame, frames)));
        } else {
            lowest = _mm_min_epi16(lowest, _mm_min_epi16(a, b));
        }
        StoreLow64(pcm + n0, a);
        StoreHigh64(pcm + n0 + P, a);
        StoreLow64(pcm + n0 + 2 * P, b);
        StoreHigh64(pcm + n0 + 3 * P, b);
    }
}

template <class System, SamplePlace Place, bool Ssse3>
inline void DecodeColumns4(const uint8_t* block, int16_t* pcm, int32_t p, __m128i& lowest, int32_t frames) {
    const int32_t* offsets = ColumnOffsets<System>;
    const uint8_t* const c[4] = {block + offsets[p], block + offsets[p + 1], block + offsets[p + 2],
                                 block + offsets[p + 3]};
    for (int32_t q = 0; q < 5; ++q) {
        DecodeQuad4<System, Place, Ssse3, false>(c, QuadLoad(q), QuadSkip(q), pcm, p + System::P * 4 * q, lowest,
                                                 frames);
    }
    DecodeQuad4<System, Place, Ssse3, true>(c, QuadLoad(5), QuadSkip(5), pcm, p + System::P * 20, lowest, frames);
}

#if TESSIVOX_ISA_LEVEL >= 3
// AVX2: eight columns of sample groups per step, the 128-bit
// lanes holding columns p .. p+3 and p+4 .. p+7, so that after the transpose
// within each lane a row of eight consecutive sample frames is one store. The
// last step overlaps the one before it and writes some sample frames twice.

// Broadcast loads and a blend instead of an insert, which takes the shuffle
// unit these kernels run short of.
inline __m256i Load2x128(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_blend_epi32(_mm256_broadcastsi128_si256(Load128(lo)), _mm256_broadcastsi128_si256(Load128(hi)),
                              0xF0);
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

// As DecodeQuad4, on eight columns, in two halves: Expand8 loads a row quad
// and leaves its samples in the order of the stores (four rows of eight
// sample frames, or for one place two vectors of two rows), Store8 keeps the
// smallest sample and stores them.
struct Quad8 {
    __m256i r[4];
};

template <SamplePlace Place>
inline Quad8 Expand8(const uint8_t* const (&c)[8], int32_t at, int skip) {
    __m256i r0 = UnpackGroups4x2(c[0] + at, c[4] + at, skip);
    __m256i r1 = UnpackGroups4x2(c[1] + at, c[5] + at, skip);
    __m256i r2 = UnpackGroups4x2(c[2] + at, c[6] + at, skip);
    __m256i r3 = UnpackGroups4x2(c[3] + at, c[7] + at, skip);
    if constexpr (Place == SamplePlace::Both) {
        r0 = ExpandCodes16(r0);
        r1 = ExpandCodes16(r1);
        r2 = ExpandCodes16(r2);
        r3 = ExpandCodes16(r3);
        Transpose4x4(r0, r1, r2, r3);
        return {{r0, r1, r2, r3}};
    } else {
        Transpose4x4(r0, r1, r2, r3);
        return {{ExpandCodes16(PlaceOf2Rows8<Place>(r0, r1)), ExpandCodes16(PlaceOf2Rows8<Place>(r2, r3))}};
    }
}

template <class System, SamplePlace Place, bool Last>
inline void Store8(const Quad8& s, int16_t* pcm, int32_t n0, __m256i& lowest, int32_t frames) {
    constexpr int32_t P = System::P;
    if constexpr (Place == SamplePlace::Both) {
        __m256i m = _mm256_min_epi16(_mm256_min_epi16(s.r[0], s.r[1]), s.r[2]);
        if constexpr (Last) {
            const __m256i frame = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(n0 + 3 * P)),
                                                   _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
            m = _mm256_min_epi16(m, BelowCount8(s.r[3], frame, frames));
        } else {
            m = _mm256_min_epi16(m, s.r[3]);
        }
        lowest = _mm256_min_epi16(lowest, m);
        Store256(pcm + 2 * n0, s.r[0]);
        Store256(pcm + 2 * (n0 + P), s.r[1]);
        Store256(pcm + 2 * (n0 + 2 * P), s.r[2]);
        Store256(pcm + 2 * (n0 + 3 * P), s.r[3]);
    } else {
        const __m256i a = s.r[0];
        const __m256i b = s.r[1];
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

// One sample place: each row quad is expanded before the one ahead of it is
// stored, so that its loads and first steps are under way while those samples
// are stored. Both places keep more vectors live per quad, and the same
// overlap makes them slower.
template <class System, SamplePlace Place>
inline void DecodeColumns8(const uint8_t* block, int16_t* pcm, int32_t p, __m256i& lowest, int32_t frames) {
    const int32_t* offsets = ColumnOffsets<System>;
    const uint8_t* const c[8] = {block + offsets[p],     block + offsets[p + 1], block + offsets[p + 2],
                                 block + offsets[p + 3], block + offsets[p + 4], block + offsets[p + 5],
                                 block + offsets[p + 6], block + offsets[p + 7]};
    if constexpr (Place == SamplePlace::Both) {
        for (int32_t q = 0; q < 5; ++q) {
            Store8<System, Place, false>(Expand8<Place>(c, QuadLoad(q), QuadSkip(q)), pcm, p + System::P * 4 * q,
                                         lowest, frames);
        }
        Store8<System, Place, true>(Expand8<Place>(c, QuadLoad(5), QuadSkip(5)), pcm, p + System::P * 20, lowest,
                                    frames);
        return;
    }
    Quad8 current = Expand8<Place>(c, QuadLoad(0), QuadSkip(0));
#pragma GCC unroll 6
    for (int32_t q = 0; q < 6; ++q) {
        Quad8 ahead{};
        if (q < 5) ahead = Expand8<Place>(c, QuadLoad(q + 1), QuadSkip(q + 1));
        if (q < 5) {
            Store8<System, Place, false>(current, pcm, p + System::P * 4 * q, lowest, frames);
        } else {
            Store8<System, Place, true>(current, pcm, p + System::P * 4 * q, lowest, frames);
        }
        current = ahead;
    }
}

#endif

// The step of eight columns at AVX2, of four below; `lowest` has the width of the step.
template <class System, SamplePlace Place>
inline void DecodeColumns(const uint8_t* block, int16_t* pcm, int32_t p, __m128i& lowest, int32_t frames) {
    DecodeColumns4<System, Place, (TESSIVOX_ISA_LEVEL >= 2)>(block, pcm, p, lowest, frames);
}
inline __m128i Smallest8(__m128i v) { return v; }
#if TESSIVOX_ISA_LEVEL >= 3
template <class System, SamplePlace Place>
inline void DecodeColumns(const uint8_t* block, int16_t* pcm, int32_t p, __m256i& lowest, int32_t frames) {
    DecodeColumns8<System, Place>(block, pcm, p, lowest, frames);
}
inline __m128i Smallest8(__m256i v) { return _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
using Lowest = __m256i;
constexpr int32_t StepColumns = 8;
inline Lowest Highest() { return _mm256_set1_epi16(INT16_MAX); }
#else
using Lowest = __m128i;
constexpr int32_t StepColumns = 4;
inline Lowest Highest() { return _mm_set1_epi16(INT16_MAX); }
#endif

template <class System, SamplePlace Place, bool Scan>
bool DecodeKernel(const uint8_t* block, int16_t* pcm, int32_t count) {
    constexpr int32_t P = System::P;
    static_assert(P >= StepColumns);
    TouchChannelBlock<System>(block);
    Lowest lowest = Highest();
    const int32_t frames = ScanFrames<System>(count);
    int32_t p = 0;
    for (; p + StepColumns <= P; p += StepColumns) DecodeColumns<System, Place>(block, pcm, p, lowest, frames);
    if (p < P) DecodeColumns<System, Place>(block, pcm, P - StepColumns, lowest, frames);
    if constexpr (Scan) {
        return FoundInvalid<System, Place>(pcm, frames, Smallest8(lowest));
    } else {
        return false;
    }
}

}  // namespace

#include "nonlinear12/decode12_members.h"

}  // namespace tessivox::TESSIVOX_ISA
