// NEON 12-bit encoders. Lane loads gather eight rows of four consecutive
// columns of the PCM order into one register per column (audio DIF block);
// eight groups of a column are compressed at once and an interleaving store
// writes their 24 bytes; the last four-column step ends at the last column,
// rewriting a few columns with the same bytes. The first-place encoders take
// whole row octets this way, then whole rows four columns at a time, then
// single groups up to the count.
#include <arm_neon.h>

#include "format/dif_layout.h"
#include "nonlinear12/encode12.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/encode12_tail.h"
#include "nonlinear12/sample_place.h"
#include "simd/rows_neon.h"

namespace tessivox::neon {
namespace {

// m = x or ~x, s = max(bit width of m - 9, 0); the 1 added to negative samples
// from segment 1 on before the shift is also added to the offset 256s. Values
// below -2047 become -2047, so the invalid code 0x800 never appears.
inline uint16x8_t Compress(int16x8_t x) {
    const int16x8_t sign = vshrq_n_s16(x, 15);
    const int16x8_t m = veorq_s16(x, sign);
    const uint16x8_t width = vsubq_u16(vdupq_n_u16(16), vreinterpretq_u16_s16(vclzq_s16(m)));
    const int16x8_t s = vreinterpretq_s16_u16(vqsubq_u16(width, vdupq_n_u16(9)));
    const int16x8_t one = vandq_s16(vandq_s16(vreinterpretq_s16_u16(vcgtzq_s16(s)), sign), vdupq_n_s16(1));
    const int16x8_t q = vshlq_s16(vaddq_s16(x, one), vnegq_s16(s));
    const int16x8_t offset = vaddq_s16(vshlq_n_s16(s, 8), one);
    const int16x8_t y = vmaxq_s16(vaddq_s16(q, vsubq_s16(veorq_s16(offset, sign), sign)), vdupq_n_s16(-2047));
    return vandq_u16(vreinterpretq_u16_s16(y), vdupq_n_u16(0x0FFF));
}

// Eight groups from the codes of their two sample places.
inline uint8x8x3_t PackGroups8(uint16x8_t first, uint16x8_t second) {
    uint8x8x3_t g;
    g.val[0] = vshrn_n_u16(first, 4);
    g.val[1] = vshrn_n_u16(second, 4);
    g.val[2] = vmovn_u16(vorrq_u16(vshlq_n_u16(vandq_u16(first, vdupq_n_u16(0xF)), 4),
                                   vandq_u16(second, vdupq_n_u16(0xF))));
    return g;
}


template <class System, SamplePlace Place>
void EncodeColumns4(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t p, int32_t octets) {
    constexpr int32_t P = System::P;
    const uint16x8_t zero = vdupq_n_u16(0);
    for (int32_t o = 0; o < octets; ++o) {
        const int32_t n = p + 8 * o * P;
        if constexpr (Place == SamplePlace::Both) {
            const int16x8x4_t a = LoadRows(pcm + 2 * n, 2 * P, 8);
            const int16x8x4_t b = LoadRows(pcm + 2 * n + 4, 2 * P, 8);
            const int16x8x4_t* half[2] = {&a, &b};
            for (int32_t c = 0; c < 4; ++c) {
                const int16x8x4_t& h = *half[c / 2];
                vst3_u8(block + offsets[p + c] + 24 * o,
                        PackGroups8(Compress(h.val[2 * (c % 2)]), Compress(h.val[2 * (c % 2) + 1])));
            }
        } else {
            const int16x8x4_t r = LoadRows(pcm + n, P, 8);
            for (int32_t c = 0; c < 4; ++c) {
                vst3_u8(block + offsets[p + c] + 24 * o, PackGroups8(Compress(r.val[c]), zero));
            }
        }
    }
}

template <class System, SamplePlace Place>
void EncodeKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    constexpr int32_t P = System::P;
    if (count <= 0) return;
    const int32_t rows = count / P;
    const int32_t octets = rows / 8;
    int32_t p = 0;
    for (; p + 4 <= P; p += 4) EncodeColumns4<System, Place>(block, pcm, offsets, p, octets);
    if (p < P) EncodeColumns4<System, Place>(block, pcm, offsets, P - 4, octets);
    if constexpr (Place == SamplePlace::First) {
        for (int32_t j = 8 * octets; j < rows; ++j) {
            for (p = 0; p + 4 <= P; p += 4) {
                const int16x8_t x = vcombine_s16(vld1_s16(pcm + P * j + p), vdup_n_s16(0));
                uint8_t groups[24];
                vst3_u8(groups, PackGroups8(Compress(x), vdupq_n_u16(0)));
                for (int32_t c = 0; c < 4; ++c) {
                    uint8_t* g = block + offsets[p + c] + 3 * j;
                    g[0] = groups[3 * c];
                    g[1] = groups[3 * c + 1];
                    g[2] = groups[3 * c + 2];
                }
            }
        }
        EncodeFirstTail<System>(block, pcm, offsets, 8 * octets, rows, count);
    }
}

}  // namespace

#include "nonlinear12/encode12_members.h"

}  // namespace tessivox::neon
