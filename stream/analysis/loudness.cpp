#include "stream/analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tessivox::stream {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    LoudnessPart part;
    int channels;  // in the interleaved input
    int channel;   // Peak: the one measured
    std::vector<int16_t> mono;
    int64_t hop;   // sample frames between readings of the momentary and short-term windows
    int64_t toHop;
    double maxMomentary = -std::numeric_limits<double>::infinity();
    double maxShortTerm = -std::numeric_limits<double>::infinity();
};

namespace {

int ModeOf(LoudnessPart part) {
    switch (part) {
        case LoudnessPart::Integrated:
            return EBUR128_MODE_I;
        case LoudnessPart::Momentary:
            return EBUR128_MODE_I | EBUR128_MODE_M;
        case LoudnessPart::ShortTerm:
            return EBUR128_MODE_LRA | EBUR128_MODE_S;
        case LoudnessPart::Peak:
            return EBUR128_MODE_TRUE_PEAK;
    }
    return EBUR128_MODE_I;
}

// libebur128 gives -HUGE_VAL for silence; keep it as -infinity.
double Finite(double v) { return std::isfinite(v) ? v : -std::numeric_limits<double>::infinity(); }

}  // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, LoudnessPart part, int channel)
    : state_(std::make_unique<State>()) {
    state_->part = part;
    state_->channels = channels;
    state_->channel = channel;
    state_->hop = std::max(1, sampleRate / 10);
    state_->toHop = state_->hop;
    const int measured = part == LoudnessPart::Peak ? 1 : channels;
    state_->meter = ebur128_init(static_cast<unsigned>(measured), static_cast<unsigned long>(sampleRate), ModeOf(part));
    if (!state_->meter) throw std::bad_alloc();
    // Four channels are two independent pairs: each counts as a front channel.
    for (unsigned c = 0; c < static_cast<unsigned>(measured); ++c) ebur128_set_channel(state_->meter, c, EBUR128_LEFT);
}

std::vector<std::unique_ptr<LoudnessMeter>> LoudnessMeter::Full(int channels, int sampleRate) {
    std::vector<std::unique_ptr<LoudnessMeter>> parts;
    parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Momentary));
    parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::ShortTerm));
    for (int c = 0; c < channels; ++c) {
        parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Peak, c));
    }
    return parts;
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state_->meter); }

void LoudnessMeter::Add(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    if (s.part == LoudnessPart::Peak) {
        s.mono.resize(static_cast<size_t>(sampleFrames));
        for (int64_t i = 0; i < sampleFrames; ++i) s.mono[static_cast<size_t>(i)] = interleaved[i * s.channels + s.channel];
        ebur128_add_frames_short(s.meter, s.mono.data(), static_cast<size_t>(sampleFrames));
        return;
    }
    if (s.part == LoudnessPart::Integrated) {
        ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(sampleFrames));
        return;
    }
    // The meters read their windows every 100 ms, as a loudness meter does.
    while (sampleFrames > 0) {
        const int64_t n = std::min(sampleFrames, s.toHop);
        ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
        interleaved += n * s.channels;
        sampleFrames -= n;
        s.toHop -= n;
        if (s.toHop == 0) {
            s.toHop = s.hop;
            double v;
            if (s.part == LoudnessPart::Momentary) {
                if (ebur128_loudness_momentary(s.meter, &v) == EBUR128_SUCCESS) s.maxMomentary = std::max(s.maxMomentary, Finite(v));
            } else if (ebur128_loudness_shortterm(s.meter, &v) == EBUR128_SUCCESS) {
                s.maxShortTerm = std::max(s.maxShortTerm, Finite(v));
            }
        }
    }
}

void LoudnessMeter::Result(Loudness& into) const {
    const State& s = *state_;
    double v;
    switch (s.part) {
        case LoudnessPart::ShortTerm:
            into.range = ebur128_loudness_range(s.meter, &v) == EBUR128_SUCCESS ? v : 0.0;
            into.maxShortTerm = s.maxShortTerm;
            break;
        case LoudnessPart::Momentary:
            into.maxMomentary = s.maxMomentary;
            [[fallthrough]];
        case LoudnessPart::Integrated:
            into.integrated = ebur128_loudness_global(s.meter, &v) == EBUR128_SUCCESS ? Finite(v)
                                                                                       : -std::numeric_limits<double>::infinity();
            break;
        case LoudnessPart::Peak:
            if (ebur128_true_peak(s.meter, 0, &v) == EBUR128_SUCCESS && v > 0) {
                into.truePeak = std::max(into.truePeak, 20 * std::log10(v));
            }
            break;
    }
}

Loudness LoudnessMeter::Unmeasured() {
    const double none = -std::numeric_limits<double>::infinity();
    return {none, 0.0, none, none, none};
}

}  // namespace tessivox::stream
