// The x86 12-bit encoders, built for SSE2, SSSE3 and AVX2, on eight 16-bit
// lanes (AVX2 on sixteen, eight columns a step): four rows of four consecutive
// sample frames are loaded, transposed into four columns (audio DIF blocks) of
// four groups each, compressed, packed into 12 bytes and stored into each
// block; the last four-column step ends at the last column, rewriting a few
// columns with the same bytes. The first-place encoders take whole row quads
// this way, then whole rows four columns at a time, then single groups up to
// the count.

#include "format/dif_layout.h"
#include "nonlinear12/encode12.h"
#include "nonlinear12/nonlinear12_x86.h"
#include "nonlinear12/encode12_tail.h"
#include "nonlinear12/sample_place.h"

namespace tessivox::TESSIVOX_ISA {
namespace {

inline __m128i Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }

// Four sample frames of four consecutive columns (first place only: four
// samples, second place 0).
template <SamplePlace Place>
inline __m128i LoadRow4(const int16_t* pcm, int32_t n) {
    if constexpr (Place == SamplePlace::Both) {
        return Load128(pcm + 2 * n);
    } else {
        return _mm_unpacklo_epi16(Load64(pcm + n), _mm_setzero_si128());
    }
}

template <class System, SamplePlace Place, bool Ssse3>
inline void EncodeColumns4(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t p, int32_t quads) {
    constexpr int32_t P = System::P;
    uint8_t* c0 = block + offsets[p];
    uint8_t* c1 = block + offsets[p + 1];
    uint8_t* c2 = block + offsets[p + 2];
    uint8_t* c3 = block + offsets[p + 3];
    // As at AVX2, each quad is compressed before the one ahead of it is packed.
    const auto compress = [pcm, p](int32_t q, __m128i(&r)[4]) {
        for (int32_t k = 0; k < 4; ++k) r[k] = CompressSamples(LoadRow4<Place>(pcm, p + P * (4 * q + k)));
    };
    __m128i next[4]{};
    if (quads > 0) compress(0, next);
    for (int32_t q = 0; q < quads; ++q) {
        __m128i r0 = next[0];
        __m128i r1 = next[1];
        __m128i r2 = next[2];
        __m128i r3 = next[3];
        if (q + 1 < quads) compress(q + 1, next);
        Transpose4x4(r0, r1, r2, r3);
        r0 = PackGroups4<Ssse3>(r0);
        r1 = PackGroups4<Ssse3>(r1);
        r2 = PackGroups4<Ssse3>(r2);
        r3 = PackGroups4<Ssse3>(r3);
        // 16 bytes where the next quad of the column rewrites the last 4.
        if (q + 1 < quads) {
            Store128(c0 + 12 * q, r0);
            Store128(c1 + 12 * q, r1);
            Store128(c2 + 12 * q, r2);
            Store128(c3 + 12 * q, r3);
        } else {
            Store12(c0 + 12 * q, r0);
            Store12(c1 + 12 * q, r1);
            Store12(c2 + 12 * q, r2);
            Store12(c3 + 12 * q, r3);
        }
    }
}

// Row j of four consecutive columns: four groups into four audio DIF blocks.
template <class System, bool Ssse3>
inline void EncodeFirstRow4(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t p, int32_t j) {
    uint8_t groups[16];
    Store128(groups, PackGroups4<Ssse3>(CompressSamples(LoadRow4<SamplePlace::First>(pcm, p + System::P * j))));
    for (int32_t c = 0; c < 4; ++c) std::memcpy(block + offsets[p + c] + 3 * j, groups + 3 * c, 3);
}

// The first-place groups after the whole row quads: whole rows four columns
// at a time, then single groups up to the count.
template <class System, bool Ssse3>
void EncodeFirstRows(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t quads, int32_t count) {
    constexpr int32_t P = System::P;
    const int32_t rows = count / P;
    for (int32_t j = 4 * quads; j < rows; ++j) {
        for (int32_t p = 0; p + 4 <= P; p += 4) EncodeFirstRow4<System, Ssse3>(block, pcm, offsets, p, j);
    }
    EncodeFirstTail<System>(block, pcm, offsets, 4 * quads, rows, count);
}

template <class System, SamplePlace Place, bool Ssse3>
void EncodeNonlinear12X86(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    constexpr int32_t P = System::P;
    if (count <= 0) return;
    const int32_t quads = count / P / 4;
    int32_t p = 0;
    for (; p + 4 <= P; p += 4) EncodeColumns4<System, Place, Ssse3>(block, pcm, offsets, p, quads);
    if (p < P) EncodeColumns4<System, Place, Ssse3>(block, pcm, offsets, P - 4, quads);
    if constexpr (Place == SamplePlace::First) EncodeFirstRows<System, Ssse3>(block, pcm, offsets, quads, count);
}

#if TESSIVOX_ISA_LEVEL >= 3
// Eight consecutive columns from p, the first `quads` row quads: a row of them
// is eight sample frames (a 32-byte PCM load, or for the first place eight
// one-channel samples widened with a zero second place), and four rows are
// transposed in each 128-bit lane into the four groups of columns p + i (low
// lane) and p + 4 + i (high lane). A column's 12 bytes are stored as 16, the
// extra 4 rewritten by the next quad; the last quad stores only its 12, as it
// ends the data run or the groups after it may lie beyond the count. Each quad
// is compressed before the one ahead of it is packed, so that its loads and
// first steps are under way while those bytes are stored.
template <class System, SamplePlace Place>
inline void CompressRowQuad(const int16_t* pcm, int32_t n, __m256i (&r)[4]) {
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t at = n + System::P * k;
        if constexpr (Place == SamplePlace::Both) {
            r[k] = CompressSamples16(Load256(pcm + 2 * at));
        } else {
            r[k] = CompressSamples16(_mm256_cvtepu16_epi32(Load128(pcm + at)));
        }
    }
}

template <class System, SamplePlace Place>
inline void EncodeColumns8(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t p, int32_t quads) {
    constexpr int32_t P = System::P;
    uint8_t* columns[8];
    for (int32_t i = 0; i < 8; ++i) columns[i] = block + offsets[p + i];
    __m256i r[4];
    CompressRowQuad<System, Place>(pcm, p, r);
#pragma GCC unroll 6
    for (int32_t q = 0; q < quads; ++q) {
        __m256i ahead[4]{};
        if (q + 1 < quads) CompressRowQuad<System, Place>(pcm, p + P * 4 * (q + 1), ahead);
        Transpose4x4(r[0], r[1], r[2], r[3]);
        for (int32_t k = 0; k < 4; ++k) {
            const __m256i bytes = PackGroups8(r[k]);
            const __m128i lo = _mm256_castsi256_si128(bytes);
            const __m128i hi = _mm256_extracti128_si256(bytes, 1);
            if (q + 1 < quads) {
                Store128(columns[k] + 12 * q, lo);
                Store128(columns[k + 4] + 12 * q, hi);
            } else {
                Store12(columns[k] + 12 * q, lo);
                Store12(columns[k + 4] + 12 * q, hi);
            }
        }
        for (int32_t k = 0; k < 4; ++k) r[k] = ahead[k];
    }
}

// P is 45 or 54: steps of eight columns, the last step moved back to end at
// the last column, so that it rewrites a few columns with the same bytes. The
// first place then takes the groups after the whole row quads as at SSSE3.
template <class System, SamplePlace Place>
void EncodeAvx2(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    constexpr int32_t P = System::P;
    static_assert(P >= 8 && System::Groups12 % (4 * P) == 0);
    if (count <= 0) return;
    const int32_t quads = Place == SamplePlace::Both ? System::Groups12 / P / 4 : count / P / 4;
    if (quads > 0) {
        for (int32_t p = 0; p + 8 <= P; p += 8) EncodeColumns8<System, Place>(block, pcm, offsets, p, quads);
        if constexpr (P % 8 != 0) EncodeColumns8<System, Place>(block, pcm, offsets, P - 8, quads);
    }
    if constexpr (Place == SamplePlace::First) EncodeFirstRows<System, true>(block, pcm, offsets, quads, count);
}
#endif

template <class System, SamplePlace Place>
void EncodeKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
#if TESSIVOX_ISA_LEVEL >= 3
    EncodeAvx2<System, Place>(block, pcm, offsets, count);
    return;
#endif
    EncodeNonlinear12X86<System, Place, (TESSIVOX_ISA_LEVEL >= 2)>(block, pcm, offsets, count);
}

}  // namespace

#include "nonlinear12/encode12_members.h"

}  // namespace tessivox::TESSIVOX_ISA
