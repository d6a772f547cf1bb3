#include "stream/analysis/deemphasis.h"

#include <cmath>

namespace tessivox::stream {

Deemphasis::Deemphasis(int channels, int sampleRate)
    : channels_(channels), x1_(static_cast<size_t>(channels)), y1_(static_cast<size_t>(channels)) {
    const double k = 2.0 * sampleRate;
    const double zero = 15e-6 * k, pole = 50e-6 * k;
    b0_ = (1 + zero) / (1 + pole);
    b1_ = (1 - zero) / (1 + pole);
    a1_ = (1 - pole) / (1 + pole);
}

void Deemphasis::Process(int16_t* pcm, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c) {
            int16_t& s = pcm[i * channels_ + c];
            const double x = s;
            const double y = b0_ * x + b1_ * x1_[c] - a1_ * y1_[c];
            x1_[c] = x;
            y1_[c] = y;
            s = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, y))));
        }
    }
}

}  // namespace tessivox::stream
