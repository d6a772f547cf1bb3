// Sample-rate conversion of interleaved 16-bit audio through libsoxr, for
// writing a stream at one rate when its segments were recorded at others.
#pragma once

#include <cstdint>
#include <vector>

namespace tessivox::stream {

class Resampler {
public:
    // Throws StreamError(Output) when libsoxr refuses the rates.
    Resampler(int channels, double inRate, double outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` sample frames; returns what is ready so far.
    std::vector<int16_t> Process(const int16_t* interleaved, int64_t frames);
    // Returns the rest held back in the filter; the resampler takes no more input.
    std::vector<int16_t> Flush();

private:
    std::vector<int16_t> Run(const int16_t* interleaved, int64_t frames);

    void* soxr_;
    int channels_;
    double ratio_;
};

}  // namespace tessivox::stream
