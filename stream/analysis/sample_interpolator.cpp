#include "stream/analysis/sample_interpolator.h"

#include <algorithm>

namespace tessivox::stream {

SampleInterpolator::SampleInterpolator(int channels, int16_t code, int64_t maxHeld)
    : channels_(channels), code_(code), maxHeld_(std::max<int64_t>(1, maxHeld)), ch_(static_cast<size_t>(channels)) {}

// Settles channel c's pending samples before `to` (exclusive): on the line to
// the good sample at `to`, or, with `hold`, as the last good sample.
void SampleInterpolator::Settle(int c, int64_t to, bool hold) {
    Channel& k = ch_[static_cast<size_t>(c)];
    const int64_t from = k.pending;
    k.pending = -1;
    if (from < 0) return;
    const int a = k.goodAt >= 0 ? k.good : (hold ? 0 : At(to, c));
    const int b = hold ? a : At(to, c);
    const int64_t span = to - k.goodAt;
    for (int64_t i = from; i < to; ++i) {
        At(i, c) = k.goodAt < 0 || hold ? static_cast<int16_t>(k.goodAt < 0 ? b : a)
                                        : static_cast<int16_t>(a + (b - a) * (i - k.goodAt) / span);
    }
    if (hold && to > from && k.goodAt >= 0) {
        // The settled run carries on the line from its last sample.
        k.goodAt = to - 1;
        k.good = static_cast<int16_t>(a);
    }
}

// Walks channel c from `from` to the end of what is held.
void SampleInterpolator::Scan(int c, int64_t from) {
    Channel& k = ch_[static_cast<size_t>(c)];
    const int64_t end = start_ + Held();
    for (int64_t i = from; i < end; ++i) {
        const int16_t v = At(i, c);
        if (v == code_) {
            if (k.pending < 0) k.pending = i;
            continue;
        }
        if (k.pending >= 0) Settle(c, i, false);
        k.goodAt = i;
        k.good = v;
    }
}

void SampleInterpolator::Release(std::vector<int16_t>& ready, bool all) {
    int64_t until = start_ + Held();
    if (!all) {
        for (const Channel& k : ch_) {
            if (k.pending >= 0) until = std::min(until, k.pending);
        }
    }
    const auto n = static_cast<size_t>((until - start_) * channels_);
    ready.insert(ready.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
    start_ = until;
}

void SampleInterpolator::Push(const int16_t* pcm, int64_t frames, std::vector<int16_t>& ready) {
    const int64_t from = start_ + Held();
    held_.insert(held_.end(), pcm, pcm + frames * channels_);
    for (int c = 0; c < channels_; ++c) Scan(c, from);
    if (Held() > maxHeld_) {
        const int64_t end = start_ + Held();
        for (int c = 0; c < channels_; ++c) Settle(c, end, true);
    }
    Release(ready, false);
}

void SampleInterpolator::Flush(std::vector<int16_t>& ready) {
    const int64_t end = start_ + Held();
    for (int c = 0; c < channels_; ++c) Settle(c, end, true);
    Release(ready, true);
}

}  // namespace tessivox::stream
