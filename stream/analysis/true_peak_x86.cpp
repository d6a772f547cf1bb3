// The true-peak filter on x86, built once per instruction set
// (cmake/simd.cmake): SSE2 takes two samples of a channel per register, AVX2
// four. Each lane sums its taps in the scalar reference's order, with a
// separate multiply and add (no contraction: this file is built with
// -ffp-contract=off). Two registers of samples go through the taps together so
// that six sums are in flight; the last samples take the scalar reference.
#include <immintrin.h>

#include <cstdint>

#include "stream/analysis/true_peak_filter.h"

namespace tessivox::stream::TESSIVOX_ISA {
namespace {

#if TESSIVOX_ISA_LEVEL >= 3
struct Doubles {
    using Reg = __m256d;
    static constexpr int64_t Lanes = 4;
    static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
    static Reg Splat(double v) { return _mm256_set1_pd(v); }
    static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    static __m128 Round(Reg v) { return _mm256_cvtpd_ps(v); }
};
#else
struct Doubles {
    using Reg = __m128d;
    static constexpr int64_t Lanes = 2;
    static Reg Load(const double* p) { return _mm_loadu_pd(p); }
    static Reg Splat(double v) { return _mm_set1_pd(v); }
    static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    // The upper two floats are zero.
    static __m128 Round(Reg v) { return _mm_cvtpd_ps(v); }
};
#endif

using D = Doubles;
constexpr int64_t Step = 2 * D::Lanes;

__m128 Magnitude(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

}  // namespace

float TruePeakRun(const double* x, int64_t n) {
    const auto& c = TruePeakCoefficients;
    __m128 peak = _mm_setzero_ps();
    int64_t i = 0;
    for (; i + Step <= n; i += Step) {
        D::Reg a[TruePeakPhases][2];
        for (int32_t t = 0; t < TruePeakTaps; ++t) {
            const D::Reg lo = D::Load(x + i - t), hi = D::Load(x + i + D::Lanes - t);
            if (t == 0) peak = _mm_max_ps(peak, _mm_max_ps(Magnitude(D::Round(lo)), Magnitude(D::Round(hi))));
            for (int32_t p = 0; p < TruePeakPhases; ++p) {
                const D::Reg k = D::Splat(c[static_cast<size_t>(p)][static_cast<size_t>(t)]);
                // The reference's sum starts from zero: 0 + a product is the product.
                a[p][0] = t == 0 ? D::Mul(lo, k) : D::Add(a[p][0], D::Mul(lo, k));
                a[p][1] = t == 0 ? D::Mul(hi, k) : D::Add(a[p][1], D::Mul(hi, k));
            }
        }
        for (int32_t p = 0; p < TruePeakPhases; ++p) {
            peak = _mm_max_ps(peak, _mm_max_ps(Magnitude(D::Round(a[p][0])), Magnitude(D::Round(a[p][1]))));
        }
    }
    peak = _mm_max_ps(peak, _mm_movehl_ps(peak, peak));
    peak = _mm_max_ss(peak, _mm_shuffle_ps(peak, peak, 1));
    const float tail = scalar::TruePeakRun(x + i, n - i);
    const float body = _mm_cvtss_f32(peak);
    return body > tail ? body : tail;
}

}  // namespace tessivox::stream::TESSIVOX_ISA
