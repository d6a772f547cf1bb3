// NEON helpers shared by the kernel families: moving four columns of rows
// (one row per lane) to and from PCM rows. Included only by NEON files.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace tessivox::neon {
namespace {

inline int16x8_t Zip32Lo(int16x8_t a, int16x8_t b) {
    return vreinterpretq_s16_s32(vzip1q_s32(vreinterpretq_s32_s16(a), vreinterpretq_s32_s16(b)));
}
inline int16x8_t Zip32Hi(int16x8_t a, int16x8_t b) {
    return vreinterpretq_s16_s32(vzip2q_s32(vreinterpretq_s32_s16(a), vreinterpretq_s32_s16(b)));
}
inline int16x8_t Zip64Lo(int16x8_t a, int16x8_t b) {
    return vreinterpretq_s16_s64(vzip1q_s64(vreinterpretq_s64_s16(a), vreinterpretq_s64_s16(b)));
}
inline int16x8_t Zip64Hi(int16x8_t a, int16x8_t b) {
    return vreinterpretq_s16_s64(vzip2q_s64(vreinterpretq_s64_s16(a), vreinterpretq_s64_s16(b)));
}

// Rows of four columns (one row per 16-bit lane) to `rows` PCM rows of four
// samples, row r at n + P*r.
inline void StoreSampleRows(int16_t* pcm, int32_t n, int32_t P, int32_t rows, const int16x8_t (&c)[4]) {
    const int16x8_t a[2] = {vzip1q_s16(c[0], c[1]), vzip2q_s16(c[0], c[1])};
    const int16x8_t b[2] = {vzip1q_s16(c[2], c[3]), vzip2q_s16(c[2], c[3])};
    for (int32_t h = 0; 4 * h < rows; ++h) {
        const int16x8_t r01 = Zip32Lo(a[h], b[h]);
        const int16x8_t r23 = Zip32Hi(a[h], b[h]);
        const int32_t at = n + 4 * h * P;
        vst1_s16(pcm + at, vget_low_s16(r01));
        vst1_s16(pcm + at + P, vget_high_s16(r01));
        vst1_s16(pcm + at + 2 * P, vget_low_s16(r23));
        vst1_s16(pcm + at + 3 * P, vget_high_s16(r23));
    }
}

// Four rows of sample frames (32-bit lanes) of four columns to four PCM rows
// of four sample frames.
inline void StoreFrameRows(int16_t* pcm, int32_t n, int32_t P, const int16x8_t (&c)[4]) {
    const int16x8_t a0 = Zip32Lo(c[0], c[1]), a1 = Zip32Hi(c[0], c[1]);
    const int16x8_t b0 = Zip32Lo(c[2], c[3]), b1 = Zip32Hi(c[2], c[3]);
    vst1q_s16(pcm + 2 * n, Zip64Lo(a0, b0));
    vst1q_s16(pcm + 2 * (n + P), Zip64Hi(a0, b0));
    vst1q_s16(pcm + 2 * (n + 2 * P), Zip64Lo(a1, b1));
    vst1q_s16(pcm + 2 * (n + 3 * P), Zip64Hi(a1, b1));
}

// Rows at, at + stride, ... (8 or 4 of them): val[k] holds element k of each
// row.
inline int16x8x4_t LoadRows(const int16_t* at, int32_t stride, int32_t rows) {
    int16x8x4_t r;
    for (auto& v : r.val) v = vdupq_n_s16(0);
    r = vld4q_lane_s16(at, r, 0);
    r = vld4q_lane_s16(at + stride, r, 1);
    r = vld4q_lane_s16(at + 2 * stride, r, 2);
    r = vld4q_lane_s16(at + 3 * stride, r, 3);
    if (rows == 8) {
        r = vld4q_lane_s16(at + 4 * stride, r, 4);
        r = vld4q_lane_s16(at + 5 * stride, r, 5);
        r = vld4q_lane_s16(at + 6 * stride, r, 6);
        r = vld4q_lane_s16(at + 7 * stride, r, 7);
    }
    return r;
}

}  // namespace
}  // namespace tessivox::neon
