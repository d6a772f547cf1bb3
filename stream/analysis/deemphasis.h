// The 50/15 us de-emphasis of pre-emphasised DV audio (EF 0): the shelf
// (1 + s*15us) / (1 + s*50us) through the bilinear transform, one state per channel.
#pragma once

#include <cstdint>
#include <vector>

namespace tessivox::stream {

class Deemphasis {
public:
    Deemphasis(int channels, int sampleRate);
    void Process(int16_t* pcm, int frames);

private:
    int channels_;
    double b0_, b1_, a1_;
    std::vector<double> x1_, y1_;
};

}  // namespace tessivox::stream
