// The loudness of 16-bit audio as one libebur128 state measures it, every
// value from the same state: the windows read every 100 ms, the true peak over
// the whole stream. The writers' meters must give the same values.
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "stream/analysis/loudness.h"

inline tessivox::stream::Loudness ReferenceLoudness(const std::vector<int16_t>& pcm, int channels, int rate) {
    using tessivox::stream::Loudness;
    Loudness l = tessivox::stream::LoudnessMeter::Unmeasured();
    ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) ebur128_set_channel(st, c, EBUR128_LEFT);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels, hop = (rate + 5) / 10;
    auto finite = [](double v) { return std::isfinite(v) ? v : -INFINITY; };
    for (int64_t at = 0; at < frames; at += hop) {
        const int64_t n = std::min(hop, frames - at);
        ebur128_add_frames_short(st, pcm.data() + at * channels, static_cast<size_t>(n));
        if (n < hop) break;
        double v;
        if (ebur128_loudness_momentary(st, &v) == EBUR128_SUCCESS) l.maxMomentary = std::max(l.maxMomentary, finite(v));
        if (ebur128_loudness_shortterm(st, &v) == EBUR128_SUCCESS) l.maxShortTerm = std::max(l.maxShortTerm, finite(v));
    }
    double v;
    if (ebur128_loudness_global(st, &v) == EBUR128_SUCCESS) l.integrated = finite(v);
    if (ebur128_loudness_range(st, &v) == EBUR128_SUCCESS && std::isfinite(v)) l.range = v;
    double peak = 0;
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) {
        if (ebur128_true_peak(st, c, &v) == EBUR128_SUCCESS) peak = std::max(peak, v);
    }
    if (peak > 0) l.truePeak = 20 * std::log10(peak);
    ebur128_destroy(&st);
    return l;
}
