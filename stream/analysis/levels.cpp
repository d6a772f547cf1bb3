#include "stream/analysis/levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessivox::stream {

ChannelLevels MeasureLevels(const int16_t* pcm, int64_t frames, int channels) {
    int peak[MaxLevelChannels] = {};
    double energy[MaxLevelChannels] = {};
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int v = pcm[i * channels + c];
            peak[c] = std::max(peak[c], v < 0 ? -v : v);
            energy[c] += static_cast<double>(v) * v;
        }
    }
    ChannelLevels out{};
    constexpr double Silence = -std::numeric_limits<double>::infinity();
    for (int c = 0; c < MaxLevelChannels; ++c) {
        if (c >= channels || frames == 0 || peak[c] == 0) {
            out.peakDbfs[c] = out.rmsDbfs[c] = Silence;
            continue;
        }
        out.peakDbfs[c] = 20.0 * std::log10(peak[c] / 32768.0);
        out.rmsDbfs[c] = 10.0 * std::log10(energy[c] / static_cast<double>(frames) / (32768.0 * 32768.0));
    }
    return out;
}

}  // namespace tessivox::stream
