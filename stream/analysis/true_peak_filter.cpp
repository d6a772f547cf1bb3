// The true-peak filter's scalar reference, one sample and phase at a time.
#include <algorithm>

#include "stream/analysis/true_peak_filter.h"

namespace tessivox::stream::scalar {

float TruePeakRun(const double* x, int64_t n) {
    float peak = 0;
    for (int64_t i = 0; i < n; ++i) {
        peak = std::max(peak, static_cast<float>(x[i] < 0 ? -x[i] : x[i]));
        for (const auto& phase : TruePeakCoefficients) {
            double acc = 0.0;
            for (int32_t t = 0; t < TruePeakTaps; ++t) acc += x[i - t] * phase[static_cast<size_t>(t)];
            const float v = static_cast<float>(acc);
            peak = std::max(peak, v < 0 ? -v : v);
        }
    }
    return peak;
}

}  // namespace tessivox::stream::scalar
