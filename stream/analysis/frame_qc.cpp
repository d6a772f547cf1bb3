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

namespace {

// Peak, energy, sum and pair products in integers (a frame's squares fit in
// 64 bits), unrolled for the channel count; the invalid code left out where
// `skip`. Returns the peak over all channels.
template <int Channels>
int Accumulate(FrameQc& q, const int16_t* pcm, int frames, int16_t code, bool skip) {
    int64_t energy[Channels] = {}, cross[Channels / 2 + 1] = {};
    int peak[Channels] = {};
    for (int i = 0; i < frames; ++i) {
        int v[Channels];
        for (int c = 0; c < Channels; ++c) {
            const int16_t s = pcm[i * Channels + c];
            const bool take = !skip || s != code;
            v[c] = take ? s : 0;
            q.measured[c] += take;
            const int mag = v[c] < 0 ? -v[c] : v[c];
            peak[c] = mag > peak[c] ? mag : peak[c];
            energy[c] += v[c] * v[c];
            q.sum[c] += v[c];
        }
        for (int p = 0; 2 * p + 1 < Channels; ++p) cross[p] += v[2 * p] * v[2 * p + 1];
    }
    int most = 0;
    for (int c = 0; c < Channels; ++c) {
        q.peak[c] = peak[c];
        q.energy[c] = static_cast<double>(energy[c]);
        most = peak[c] > most ? peak[c] : most;
    }
    for (int p = 0; 2 * p + 1 < Channels; ++p) q.cross[p] = static_cast<double>(cross[p]);
    return most;
}

// Samples in runs of at least MinClippedRun at full scale, of one sign.
void CountClipped(FrameQc& q, const int16_t* pcm, int frames, int channels, int16_t code, bool skip) {
    for (int c = 0; c < channels; ++c) {
        int run = 0;  // signed length of the run going on
        for (int i = 0; i < frames; ++i) {
            const int16_t s = pcm[i * channels + c];
            const int sign = skip && s == code ? 0 : s >= FullScale ? 1 : s <= -FullScale ? -1 : 0;
            if (sign == 0 || (run != 0 && (run < 0) != (sign < 0))) run = 0;
            if (sign == 0) continue;
            run += sign;
            const int length = run < 0 ? -run : run;
            if (length == MinClippedRun) q.clipped[c] += MinClippedRun;
            if (length > MinClippedRun) ++q.clipped[c];
        }
    }
}

}  // namespace

FrameQc MeasureFrameQc(const int16_t* pcm, int frames, int channels, int16_t code, bool skipCode) {
    FrameQc q;
    q.channels = channels;
    int peak = 0;
    switch (channels) {
        case 1:
            peak = Accumulate<1>(q, pcm, frames, code, skipCode);
            break;
        case 2:
            peak = Accumulate<2>(q, pcm, frames, code, skipCode);
            break;
        case 3:
            peak = Accumulate<3>(q, pcm, frames, code, skipCode);
            break;
        case 4:
            peak = Accumulate<4>(q, pcm, frames, code, skipCode);
            break;
        default:
            q.channels = 0;
            return q;
    }
    if (peak >= FullScale) CountClipped(q, pcm, frames, channels, code, skipCode);
    return q;
}

}  // namespace tessivox::stream
