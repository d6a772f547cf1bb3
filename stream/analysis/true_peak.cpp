#include "stream/analysis/true_peak.h"

#include <algorithm>
#include <cstring>

namespace tessivox::stream {

TruePeakKernel TruePeakKernelFor(CpuLevel level) {
    switch (level) {
#if TESSIVOX_SIMD_X86
        case CpuLevel::Avx2: return avx2::TruePeakRun;
        case CpuLevel::Ssse3:
        case CpuLevel::Sse2: return sse2::TruePeakRun;
#endif
        default: return scalar::TruePeakRun;
    }
}

TruePeakMeter::TruePeakMeter(int channels, CpuLevel level)
    : channels_(channels),
      kernel_(TruePeakKernelFor(level)),
      samples_(static_cast<size_t>(channels), std::vector<double>(TruePeakHistory + Chunk, 0.0)),
      peak_(static_cast<size_t>(channels), 0.0f) {}

void TruePeakMeter::Add(const int16_t* interleaved, int64_t sampleFrames) { Take(interleaved, sampleFrames, true); }

void TruePeakMeter::Skip(const int16_t* interleaved, int64_t sampleFrames) {
    // Only the last samples stay in the filter's memory.
    const int64_t kept = std::min<int64_t>(sampleFrames, TruePeakHistory);
    Take(interleaved + (sampleFrames - kept) * channels_, kept, false);
}

void TruePeakMeter::Take(const int16_t* interleaved, int64_t sampleFrames, bool measure) {
    while (sampleFrames > 0) {
        const int64_t n = std::min(sampleFrames, Chunk);
        for (size_t c = 0; c < samples_.size(); ++c) {
            double* x = samples_[c].data() + TruePeakHistory;
            for (int64_t i = 0; i < n; ++i) x[i] = interleaved[i * channels_ + static_cast<int64_t>(c)] / 32768.0;
            if (measure) peak_[c] = std::max(peak_[c], kernel_(x, n));
            std::memmove(samples_[c].data(), x + n - TruePeakHistory, TruePeakHistory * sizeof(double));
        }
        interleaved += n * channels_;
        sampleFrames -= n;
    }
}

double TruePeakMeter::Peak(int channel) const { return peak_[static_cast<size_t>(channel)]; }

double TruePeakMeter::Peak() const {
    float peak = 0;
    for (float p : peak_) peak = std::max(peak, p);
    return peak;
}

}  // namespace tessivox::stream
