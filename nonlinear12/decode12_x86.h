// The 12-bit decoders on eight 16-bit lanes. The sample groups of a channel
// block form a matrix of 24 rows and P columns (column p is the audio DIF block
// at BlockOffsets[p]); four columns are taken at a time, four rows of each
// unpacked and expanded, and a 4 x 4 transpose of sample frames turns them into
// four runs of four consecutive groups of the PCM order.
#pragma once

#include "format/block_offsets.h"
#include "format/dif_layout.h"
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

// Two rows of sample frames to one sample place: row a in the low, row b in
// the high 8 bytes.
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

// Stores four rows of sample frames of four consecutive columns, row r at n0 + P*r.
template <class System, SamplePlace Place>
inline void StoreRows4(int16_t* pcm, int32_t n0, __m128i r0, __m128i r1, __m128i r2, __m128i r3) {
    constexpr int32_t P = System::P;
    if constexpr (Place == SamplePlace::Both) {
        Store128(pcm + 2 * n0, r0);
        Store128(pcm + 2 * (n0 + P), r1);
        Store128(pcm + 2 * (n0 + 2 * P), r2);
        Store128(pcm + 2 * (n0 + 3 * P), r3);
    } else {
        const __m128i a = PlaceOf2Rows<Place>(r0, r1);
        const __m128i b = PlaceOf2Rows<Place>(r2, r3);
        StoreLow64(pcm + n0, a);
        StoreHigh64(pcm + n0 + P, a);
        StoreLow64(pcm + n0 + 2 * P, b);
        StoreHigh64(pcm + n0 + 3 * P, b);
    }
}

template <class System, SamplePlace Place, bool Ssse3>
inline void DecodeColumns4(const uint8_t* block, int16_t* pcm, int32_t p) {
    const int32_t* offsets = ColumnOffsets<System>;
    const uint8_t* c0 = block + offsets[p];
    const uint8_t* c1 = block + offsets[p + 1];
    const uint8_t* c2 = block + offsets[p + 2];
    const uint8_t* c3 = block + offsets[p + 3];
    for (int32_t q = 0; q < 6; ++q) {
        const int32_t at = QuadLoad(q);
        const int skip = QuadSkip(q);
        __m128i r0 = ExpandCodes<Ssse3>(UnpackGroups4<Ssse3>(c0 + at, skip));
        __m128i r1 = ExpandCodes<Ssse3>(UnpackGroups4<Ssse3>(c1 + at, skip));
        __m128i r2 = ExpandCodes<Ssse3>(UnpackGroups4<Ssse3>(c2 + at, skip));
        __m128i r3 = ExpandCodes<Ssse3>(UnpackGroups4<Ssse3>(c3 + at, skip));
        Transpose4x4(r0, r1, r2, r3);
        StoreRows4<System, Place>(pcm, p + System::P * 4 * q, r0, r1, r2, r3);
    }
}

// One column alone: its groups go to every P-th sample frame.
template <class System, SamplePlace Place, bool Ssse3>
inline void DecodeColumn(const uint8_t* block, int16_t* pcm, int32_t p) {
    constexpr int32_t P = System::P;
    const uint8_t* column = block + ColumnOffsets<System>[p];
    for (int32_t q = 0; q < 6; ++q) {
        __m128i frames = ExpandCodes<Ssse3>(UnpackGroups4<Ssse3>(column + QuadLoad(q), QuadSkip(q)));
        for (int32_t r = 0; r < 4; ++r) {
            const int32_t n = p + P * (4 * q + r);
            const auto frame = static_cast<uint32_t>(_mm_cvtsi128_si32(frames));
            if constexpr (Place == SamplePlace::Both) {
                std::memcpy(pcm + 2 * n, &frame, 4);
            } else {
                const auto sample = static_cast<uint16_t>(Place == SamplePlace::First ? frame : frame >> 16);
                std::memcpy(pcm + n, &sample, 2);
            }
            frames = _mm_srli_si128(frames, 4);
        }
    }
}

template <class System, SamplePlace Place, bool Ssse3>
void DecodeNonlinear12X86(const uint8_t* block, int16_t* pcm) {
    int32_t p = 0;
    for (; p + 4 <= System::P; p += 4) DecodeColumns4<System, Place, Ssse3>(block, pcm, p);
    for (; p < System::P; ++p) DecodeColumn<System, Place, Ssse3>(block, pcm, p);
}

}  // namespace
}  // namespace tessivox
