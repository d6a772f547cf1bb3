#include "stream/analysis/qc_events.h"

namespace tessivox::stream {

void QcDetector::End(Stretch& s, EventKind kind, int channel, double minSeconds) {
    if (s.first >= 0 && static_cast<double>(s.samples) >= minSeconds * sampleRate_) {
        TimelineEvent e;
        e.frame = s.first;
        e.kind = kind;
        e.frames = s.last - s.first + 1;
        e.channel = channel;
        e.clipped = s.clipped;
        events_.push_back(e);
    }
    s = {};
}

void QcDetector::Extend(Stretch& s, bool on, int64_t number, int samples, int64_t clipped, EventKind kind,
                        int channel, double minSeconds) {
    if (s.first >= 0 && (!on || s.last + 1 != number)) End(s, kind, channel, minSeconds);
    if (!on) return;
    if (s.first < 0) s.first = number;
    s.last = number;
    s.samples += samples;
    s.clipped += clipped;
}

void QcDetector::Frame(int64_t number, const FrameQc& q, int samples, int sampleRate) {
    if (sampleRate != sampleRate_) Break();
    sampleRate_ = sampleRate;
    bool silent[MaxLevelChannels] = {};
    bool all = q.channels > 0;
    for (int c = 0; c < q.channels; ++c) {
        silent[c] = q.peak[c] <= SilentPeak;
        all = all && silent[c];
    }
    Extend(silence_, all, number, samples, 0, EventKind::Silence, -1, SilenceSeconds);
    const int64_t clipped = q.Clipped();
    Extend(clipping_, clipped > 0, number, samples, clipped, EventKind::Clipping, -1, 0.0);
    for (int c = 0; c < MaxLevelChannels; ++c) {
        const int other = c ^ 1;
        const bool dead = other < q.channels && silent[c] && !silent[other];
        Extend(dead_[c], dead, number, samples, 0, EventKind::DeadChannel, c, SilenceSeconds);
    }
    for (int p = 0; p < MaxLevelChannels / 2; ++p) {
        const bool reversed = 2 * p + 1 < q.channels && q.Correlation(p) < PolarityCorrelation;
        Extend(polarity_[p], reversed, number, samples, 0, EventKind::Polarity, 2 * p, PolaritySeconds);
    }
}

void QcDetector::Break() {
    End(silence_, EventKind::Silence, -1, SilenceSeconds);
    End(clipping_, EventKind::Clipping, -1, 0.0);
    for (int c = 0; c < MaxLevelChannels; ++c) End(dead_[c], EventKind::DeadChannel, c, SilenceSeconds);
    for (int p = 0; p < MaxLevelChannels / 2; ++p) End(polarity_[p], EventKind::Polarity, 2 * p, PolaritySeconds);
}

}  // namespace tessivox::stream
