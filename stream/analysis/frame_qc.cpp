#include "stream/analysis/frame_qc.h"

#include <cmath>
#include <limits>

namespace tessivox::stream {

double FrameQc::PeakDbfs(int c) const {
    if (c >= channels || peak[c] == 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(peak[c] / 32768.0);
}

double FrameQc::RmsDbfs(int c) const {
    if (c >= channels || peak[c] == 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(energy[c] / static_cast<double>(measured[c]) / (32768.0 * 32768.0));
}

double FrameQc::Correlation(int p) const {
    const int l = 2 * p, r = 2 * p + 1;
    if (r >= channels || peak[l] == 0 || peak[r] == 0) return 0.0;
    return cross[p] / std::sqrt(energy[l] * energy[r]);
}

int64_t FrameQc::Clipped() const {
    int64_t n = 0;
    for (int c = 0; c < channels; ++c) n += clipped[c];
    return n;
}

FrameQc MeasureFrameQc(const int16_t* pcm, int frames, int channels, int16_t code, bool skipCode) {
    FrameQc q;
    q.channels = channels;
    int run[MaxLevelChannels] = {};  // signed length of the full-scale run going on
    for (int i = 0; i < frames; ++i) {
        int v[MaxLevelChannels] = {};
        for (int c = 0; c < channels; ++c) {
            const int16_t s = pcm[i * channels + c];
            if (skipCode && s == code) {
                run[c] = 0;
                continue;
            }
            v[c] = s;
            const int mag = s < 0 ? -s : s;
            if (mag > q.peak[c]) q.peak[c] = mag;
            q.energy[c] += static_cast<double>(s) * s;
            q.sum[c] += s;
            ++q.measured[c];
            const int sign = mag >= FullScale ? (s < 0 ? -1 : 1) : 0;
            if (sign == 0 || (run[c] != 0 && (run[c] < 0) != (sign < 0))) run[c] = 0;
            if (sign == 0) continue;
            run[c] += sign;
            const int length = run[c] < 0 ? -run[c] : run[c];
            if (length == MinClippedRun) q.clipped[c] += MinClippedRun;
            if (length > MinClippedRun) ++q.clipped[c];
        }
        for (int p = 0; 2 * p + 1 < channels; ++p) q.cross[p] += static_cast<double>(v[2 * p]) * v[2 * p + 1];
    }
    return q;
}

}  // namespace tessivox::stream
