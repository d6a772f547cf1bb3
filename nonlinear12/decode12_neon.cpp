// NEON 12-bit decoders. The sample groups of a channel block form a matrix of
// 24 rows and P columns (column p is the audio DIF block at BlockOffsets[p]).
// A de-interleaving load splits a column's 24 groups into their three bytes,
// the codes of eight rows expand in one register, and zips across four columns
// turn them into rows of the PCM order.
#include <arm_neon.h>

#include <cstring>

#include "format/block_offsets.h"
#include "format/dif_layout.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/sample_place.h"
#include "simd/rows_neon.h"

namespace tessivox::neon {
namespace {

// With m the sign mask and k = t or 15 - t (t the segment), e = max(k - 1, 0)
// and the sample is (v - (256e ^ m)) << e, which for negative codes is
// (v + 1 + 256e) << e.
inline int16x8_t Expand(int16x8_t v) {
    const int16x8_t m = vshrq_n_s16(v, 15);
    const uint16x8_t k = vreinterpretq_u16_s16(veorq_s16(vshrq_n_s16(v, 8), m));
    const int16x8_t e = vreinterpretq_s16_u16(vqsubq_u16(k, vdupq_n_u16(1)));
    return vshlq_s16(vsubq_s16(v, veorq_s16(vshlq_n_s16(e, 8), m)), e);
}

// The codes of one sample place of eight groups, from their bytes: hi holds
// code bits 11..4, low the remaining four bits in its high nibble.
inline int16x8_t Codes(uint16x8_t hi8, uint16x8_t low) {
    return vshrq_n_s16(vreinterpretq_s16_u16(vorrq_u16(hi8, low)), 4);
}

// Both sample places of the 24 rows of one column, eight rows per register.
struct Column {
    int16x8_t first[3];
    int16x8_t second[3];
};

inline Column LoadColumn(const uint8_t* data) {
    const uint8x16x3_t a = vld3q_u8(data);
    const uint8x8x3_t b = vld3_u8(data + 48);
    const uint8x16_t g2lo = vshlq_n_u8(a.val[2], 4);
    const uint8x8_t g2lob = vshl_n_u8(b.val[2], 4);
    Column c;
    c.first[0] = Expand(Codes(vshll_n_u8(vget_low_u8(a.val[0]), 8), vmovl_u8(vget_low_u8(a.val[2]))));
    c.first[1] = Expand(Codes(vshll_high_n_u8(a.val[0], 8), vmovl_high_u8(a.val[2])));
    c.first[2] = Expand(Codes(vshll_n_u8(b.val[0], 8), vmovl_u8(b.val[2])));
    c.second[0] = Expand(Codes(vshll_n_u8(vget_low_u8(a.val[1]), 8), vmovl_u8(vget_low_u8(g2lo))));
    c.second[1] = Expand(Codes(vshll_high_n_u8(a.val[1], 8), vmovl_high_u8(g2lo)));
    c.second[2] = Expand(Codes(vshll_n_u8(b.val[1], 8), vmovl_u8(g2lob)));
    return c;
}

// The smallest samples of each place decoded so far, lane j holding row 8o + j:
// o = 0 and 1 in `rows`, o = 2 (rows 16 to 23) in `last`.
struct Lowest {
    int16x8_t rows[2] = {vdupq_n_s16(INT16_MAX), vdupq_n_s16(INT16_MAX)};
    int16x8_t last[2] = {vdupq_n_s16(INT16_MAX), vdupq_n_s16(INT16_MAX)};
};

inline void KeepLowest(Lowest& low, const Column& c) {
    low.rows[0] = vminq_s16(low.rows[0], vminq_s16(c.first[0], c.first[1]));
    low.rows[1] = vminq_s16(low.rows[1], vminq_s16(c.second[0], c.second[1]));
    low.last[0] = vminq_s16(low.last[0], c.first[2]);
    low.last[1] = vminq_s16(low.last[1], c.second[2]);
}

// Whether any of PCM samples [from, to) is the invalid code's sample.
inline bool ScanPcm12(const int16_t* pcm, int32_t from, int32_t to) {
    uint16x8_t hit = vdupq_n_u16(0);
    int32_t i = from;
    for (; i + 8 <= to; i += 8) hit = vorrq_u16(hit, vceqq_s16(vld1q_s16(pcm + i), vdupq_n_s16(InvalidSample12)));
    bool found = vmaxvq_u16(hit) != 0;
    for (; i < to; ++i) found |= pcm[i] == InvalidSample12;
    return found;
}

// Whether any of the first `count` sample frames holds the invalid code's
// sample. Rows 0 to 22 come before every count of a real frame and are read
// from `low`; row 23, and all rows for a smaller count, from the PCM.
template <class System, SamplePlace Place>
inline bool FoundInvalid(const int16_t* pcm, int32_t count, const Lowest& low) {
    constexpr int32_t Known = 23 * System::P;
    constexpr int32_t PerFrame = Place == SamplePlace::Both ? 2 : 1;
    const int32_t frames = count < 0 ? 0 : count < System::Groups12 ? count : System::Groups12;
    if (frames < Known) {
        return ScanPcm12(pcm, 0, PerFrame * frames);
    }
    const int16x8_t row23 = vsetq_lane_s16(INT16_MAX, vdupq_n_s16(INT16_MIN), 7);
    const int16x8_t first = vminq_s16(low.rows[0], vmaxq_s16(low.last[0], row23));
    const int16x8_t second = vminq_s16(low.rows[1], vmaxq_s16(low.last[1], row23));
    const int16x8_t m = Place == SamplePlace::Both    ? vminq_s16(first, second)
                        : Place == SamplePlace::First ? first
                                                      : second;
    const bool found = vminvq_s16(m) == InvalidSample12;
    return found || ScanPcm12(pcm, PerFrame * Known, PerFrame * frames);
}


template <class System, SamplePlace Place>
void DecodeColumns4(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t p, Lowest& low) {
    constexpr int32_t P = System::P;
    const Column c[4] = {LoadColumn(block + offsets[p]), LoadColumn(block + offsets[p + 1]),
                         LoadColumn(block + offsets[p + 2]), LoadColumn(block + offsets[p + 3])};
    for (const Column& column : c) KeepLowest(low, column);
    for (int32_t o = 0; o < 3; ++o) {
        const int32_t n = p + 8 * o * P;
        if constexpr (Place == SamplePlace::Both) {
            int16x8_t lo[4], hi[4];
            for (int i = 0; i < 4; ++i) {
                lo[i] = vzip1q_s16(c[i].first[o], c[i].second[o]);
                hi[i] = vzip2q_s16(c[i].first[o], c[i].second[o]);
            }
            StoreFrameRows(pcm, n, P, {lo[0], lo[1], lo[2], lo[3]});
            StoreFrameRows(pcm, n + 4 * P, P, {hi[0], hi[1], hi[2], hi[3]});
        } else if constexpr (Place == SamplePlace::First) {
            StoreSampleRows(pcm, n, P, 8, {c[0].first[o], c[1].first[o], c[2].first[o], c[3].first[o]});
        } else {
            StoreSampleRows(pcm, n, P, 8, {c[0].second[o], c[1].second[o], c[2].second[o], c[3].second[o]});
        }
    }
}

template <class System, SamplePlace Place>
void DecodeColumn(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t p, Lowest& low) {
    constexpr int32_t P = System::P;
    const Column c = LoadColumn(block + offsets[p]);
    KeepLowest(low, c);
    int16_t first[24], second[24];
    for (int32_t o = 0; o < 3; ++o) {
        vst1q_s16(first + 8 * o, c.first[o]);
        vst1q_s16(second + 8 * o, c.second[o]);
    }
    for (int32_t j = 0; j < 24; ++j) {
        const int32_t n = p + P * j;
        if constexpr (Place == SamplePlace::Both) {
            std::memcpy(pcm + 2 * n, first + j, 2);
            std::memcpy(pcm + 2 * n + 1, second + j, 2);
        } else {
            std::memcpy(pcm + n, (Place == SamplePlace::First ? first : second) + j, 2);
        }
    }
}

template <class System, SamplePlace Place, bool Scan>
bool DecodeKernel(const uint8_t* block, int16_t* pcm, int32_t count) {
    const int32_t* offsets = System::P == System525::P ? BlockOffsets525.data() : BlockOffsets625.data();
    Lowest low;
    int32_t p = 0;
    for (; p + 4 <= System::P; p += 4) DecodeColumns4<System, Place>(block, pcm, offsets, p, low);
    for (; p < System::P; ++p) DecodeColumn<System, Place>(block, pcm, offsets, p, low);
    if constexpr (Scan) {
        return FoundInvalid<System, Place>(pcm, count, low);
    } else {
        return false;
    }
}

}  // namespace

#include "nonlinear12/decode12_members.h"

}  // namespace tessivox::neon
