// The 12-bit decoders on eight 16-bit lanes. The sample groups of a channel
// block form a matrix of 24 rows and P columns (column p is the audio DIF block
// at BlockOffsets[p]); four columns are taken at a time, four rows of each
// unpacked and expanded, and a 4 x 4 transpose of sample frames turns them into
// four runs of four consecutive groups of the PCM order. The last step
// overlaps the one before it when P is not a multiple of four, so some sample
// frames are written twice with the same values.
#pragma once

#include "format/block_offsets.h"
#include "format/dif_layout.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/nonlinear12_x86.h"
#include "nonlinear12/sample_place.h"

namespace tessivox {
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

template <class System, SamplePlace Place, bool Ssse3, bool Scan>
bool DecodeNonlinear12X86(const uint8_t* block, int16_t* pcm, int32_t count) {
    static_assert(System::P >= 4);
    TouchChannelBlock<System>(block);
    __m128i lowest = _mm_set1_epi16(INT16_MAX);
    const int32_t frames = ScanFrames<System>(count);
    int32_t p = 0;
    for (; p + 4 <= System::P; p += 4) DecodeColumns4<System, Place, Ssse3>(block, pcm, p, lowest, frames);
    if (p < System::P) DecodeColumns4<System, Place, Ssse3>(block, pcm, System::P - 4, lowest, frames);
    if constexpr (Scan) {
        return FoundInvalid<System, Place>(pcm, frames, lowest);
    } else {
        return false;
    }
}

}  // namespace
}  // namespace tessivox
