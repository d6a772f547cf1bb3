// The 4x oversampling filter of the true-peak meter, at rates below 96 kHz:
// a 49-tap windowed sinc split into four phases. Phase 0 is the sample itself
// (its one tap is 1, the others fall below 1e-6 and are dropped), phases 1-3
// are twelve taps each, applied in tap order to the sample and the eleven
// before it. The samples are 16-bit values over 32768 held as doubles, each
// tap's product summed into a double that is rounded to float, as
// libebur128's meter does, so that the peaks agree bit for bit.
// A kernel returns the largest magnitude among the samples x[0..n) and the
// three interpolated values after each; x[-11..-1] must be readable (the
// samples before, or zeros at the start of a stream).
#pragma once

#include <array>
#include <cstdint>

#include "simd/isa.h"

namespace tessivox::stream {

inline constexpr int32_t TruePeakPhases = 3;    // the interpolated ones; phase 0 is the sample
inline constexpr int32_t TruePeakTaps = 12;     // per phase
inline constexpr int32_t TruePeakHistory = TruePeakTaps - 1;

// Tap j of phase p is the 49-tap filter's tap 4j + p: sin(m pi / 4) / (m pi / 4)
// at m = 4j + p - 24, times the Hann window 0.5 (1 - cos(2 pi (4j + p) / 48)),
// as libm rounds them.
inline constexpr std::array<std::array<double, TruePeakTaps>, TruePeakPhases> TruePeakCoefficients{{
    {-0x1.5f26b9efec9a3p-13, 0x1.40dcf77a942f7p-8, -0x1.2f87b367ae721p-6, 0x1.7b00d9757bd1bp-5,
     -0x1.a7c23d684dcbcp-4, 0x1.279c9c0c598bfp-2, 0x1.cafd7af09d7e0p-1, -0x1.4aaac4b2f6b5bp-3,
     0x1.1b45e95844198p-4, -0x1.ed490c918cf27p-6, 0x1.537999e444f16p-7, -0x1.abbf4a09261d8p-10},
    {-0x1.027a3b9840271p-10, 0x1.53716917af6ebp-7, -0x1.1419946ad9156p-5, 0x1.483fbcafc8e48p-4,
     -0x1.72f41ac70a7b8p-3, 0x1.40656694d7275p-1, 0x1.40656694d7275p-1, -0x1.72f41ac70a7b9p-3,
     0x1.483fbcafc8e48p-4, -0x1.1419946ad9159p-5, 0x1.53716917af6efp-7, -0x1.027a3b984028ep-10},
    {-0x1.abbf4a09261e3p-10, 0x1.537999e444f0ap-7, -0x1.ed490c918cf23p-6, 0x1.1b45e95844198p-4,
     -0x1.4aaac4b2f6b5ap-3, 0x1.cafd7af09d7e0p-1, 0x1.279c9c0c598bfp-2, -0x1.a7c23d684dcbdp-4,
     0x1.7b00d9757bd1bp-5, -0x1.2f87b367ae726p-6, 0x1.40dcf77a942fdp-8, -0x1.5f26b9efec9a3p-13},
}};

namespace true_peak_detail {
constexpr double Magnitude(double v) { return v < 0 ? -v : v; }
// The filter is symmetric to rounding: phase 3 is phase 1 backwards, phase 2 its own mirror.
constexpr bool NearlySymmetric() {
    for (int32_t t = 0; t < TruePeakTaps; ++t) {
        const auto& c = TruePeakCoefficients;
        if (Magnitude(c[0][t] - c[2][TruePeakTaps - 1 - t]) > 1e-15) return false;
        if (Magnitude(c[1][t] - c[1][TruePeakTaps - 1 - t]) > 1e-15) return false;
    }
    return true;
}
}  // namespace true_peak_detail
static_assert(true_peak_detail::NearlySymmetric());
static_assert(TruePeakCoefficients[1][5] == TruePeakCoefficients[1][6]);  // the half-sample phase's centre
static_assert(TruePeakCoefficients[0][6] == 0x1.cafd7af09d7e0p-1 && TruePeakCoefficients[2][5] == 0x1.cafd7af09d7e0p-1);
static_assert(TruePeakCoefficients[0][0] == -0x1.5f26b9efec9a3p-13 &&
              TruePeakCoefficients[2][11] == TruePeakCoefficients[0][0]);

using TruePeakKernel = float (*)(const double* x, int64_t n);

#define TESSIVOX_TRUE_PEAK_KERNELS float TruePeakRun(const double* x, int64_t n);
namespace scalar {
TESSIVOX_TRUE_PEAK_KERNELS
}
TESSIVOX_IN_ISA_NAMESPACES(TESSIVOX_TRUE_PEAK_KERNELS)
#undef TESSIVOX_TRUE_PEAK_KERNELS

}  // namespace tessivox::stream
