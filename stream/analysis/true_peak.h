// The true peak of 16-bit audio, channel by channel, as libebur128 measures it
// at rates below 96 kHz (4x oversampling; see true_peak_filter.h): the same
// values bit for bit, for the audio fed so far. The filter's memory of the
// last samples carries across calls, so audio may come in pieces of any size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_level.h"
#include "stream/analysis/true_peak_filter.h"

namespace tessivox::stream {

// The filter kernel of `level`, or of the closest level below it this build has.
TruePeakKernel TruePeakKernelFor(CpuLevel level);

class TruePeakMeter {
public:
    explicit TruePeakMeter(int channels, CpuLevel level = DetectedLevel());

    // libebur128 oversamples 4x below this rate, less above it.
    static constexpr int RatesBelow = 96000;

    // Measures these sample frames.
    void Add(const int16_t* interleaved, int64_t sampleFrames);
    // Takes these sample frames into the filter's memory without measuring
    // them: the frames just before a stretch this meter measures, whose own
    // peak another meter takes.
    void Skip(const int16_t* interleaved, int64_t sampleFrames);

    // Linear, 1.0 at full scale: the largest of the measured samples and the
    // values between them, of one channel or of all; 0 before any audio.
    double Peak(int channel) const;
    double Peak() const;

private:
    static constexpr int64_t Chunk = 1024;  // sample frames filtered at a time
    void Take(const int16_t* interleaved, int64_t sampleFrames, bool measure);

    int channels_;
    TruePeakKernel kernel_;
    // Per channel: the last TruePeakHistory samples, then room for a chunk.
    std::vector<std::vector<double>> samples_;
    std::vector<float> peak_;
};

}  // namespace tessivox::stream
