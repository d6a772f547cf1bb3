#include "stream/analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace tessivox::stream {

namespace {

constexpr double None = -std::numeric_limits<double>::infinity();

int ModeOf(LoudnessPart part) {
    switch (part) {
        case LoudnessPart::Integrated:
            return EBUR128_MODE_I;
        case LoudnessPart::Momentary:
            return EBUR128_MODE_I | EBUR128_MODE_M;
        case LoudnessPart::Range:
            return EBUR128_MODE_LRA;
        case LoudnessPart::ShortTerm:
            return EBUR128_MODE_S;
        case LoudnessPart::Peak:
            return EBUR128_MODE_TRUE_PEAK;
    }
    return EBUR128_MODE_I;
}

// libebur128 gives -HUGE_VAL for silence; keep it as -infinity.
double Finite(double v) { return std::isfinite(v) ? v : None; }

}  // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    LoudnessPart part;
    int channels;
    int slice, slices;
    int64_t sliceFrames, warmFrames;
    int64_t hop;       // sample frames between readings of the momentary and short-term windows
    int64_t pos = 0;   // sample frames seen
    double maximum = None;
    double peak = 0;   // linear
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, LoudnessPart part, int slice, int slices)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.part = part;
    s.channels = channels;
    const bool sliced = part == LoudnessPart::ShortTerm || part == LoudnessPart::Peak;
    s.slices = sliced ? std::max(1, slices) : 1;
    s.slice = sliced ? slice : 0;
    s.sliceFrames = int64_t{10} * sampleRate;
    s.warmFrames = part == LoudnessPart::ShortTerm ? int64_t{3} * sampleRate : sampleRate / 10;
    s.hop = std::max(1, sampleRate / 10);
    s.meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), ModeOf(part));
    if (!s.meter) throw std::bad_alloc();
    // Four channels are two independent pairs: each counts as a front channel.
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) ebur128_set_channel(s.meter, c, EBUR128_LEFT);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state_->meter); }

std::vector<std::unique_ptr<LoudnessMeter>> LoudnessMeter::Full(int channels, int sampleRate, int slices) {
    std::vector<std::unique_ptr<LoudnessMeter>> parts;
    parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Momentary));
    parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Range));
    // The true peak, read four times oversampled, costs about four times a
    // window's loudness: it takes twice the slices.
    for (const auto& [part, n] : {std::pair{LoudnessPart::ShortTerm, slices}, std::pair{LoudnessPart::Peak, 2 * slices}}) {
        for (int k = 0; k < n; ++k) parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, part, k, n));
    }
    return parts;
}

void LoudnessMeter::Add(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    while (sampleFrames > 0) {
        const int64_t index = s.pos / s.sliceFrames, offset = s.pos % s.sliceFrames;
        const bool owned = index % s.slices == s.slice;
        const bool warming = !owned && (index + 1) % s.slices == s.slice && offset >= s.sliceFrames - s.warmFrames;
        int64_t end = (index + 1) * s.sliceFrames;
        if (!owned && !warming && offset < s.sliceFrames - s.warmFrames) end = index * s.sliceFrames + s.sliceFrames - s.warmFrames;
        const int64_t n = std::min(sampleFrames, end - s.pos);
        if (owned) {
            Measure(interleaved, n);
        } else if (warming) {
            ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
            s.pos += n;
        } else {
            s.pos += n;
        }
        interleaved += n * s.channels;
        sampleFrames -= n;
    }
}

// Frames of an owned slice: windows read every 100 ms of the whole stream's time.
void LoudnessMeter::Measure(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    const bool reads = s.part == LoudnessPart::Momentary || s.part == LoudnessPart::ShortTerm;
    while (sampleFrames > 0) {
        const int64_t n = reads ? std::min(sampleFrames, s.hop - s.pos % s.hop) : sampleFrames;
        ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
        s.pos += n;
        interleaved += n * s.channels;
        sampleFrames -= n;
        double v;
        if (s.part == LoudnessPart::Peak) {
            for (int c = 0; c < s.channels; ++c) {
                if (ebur128_prev_true_peak(s.meter, static_cast<unsigned>(c), &v) == EBUR128_SUCCESS) s.peak = std::max(s.peak, v);
            }
        } else if (reads && s.pos % s.hop == 0) {
            const int status = s.part == LoudnessPart::Momentary ? ebur128_loudness_momentary(s.meter, &v)
                                                                  : ebur128_loudness_shortterm(s.meter, &v);
            if (status == EBUR128_SUCCESS) s.maximum = std::max(s.maximum, Finite(v));
        }
    }
}

void LoudnessMeter::Result(Loudness& into) const {
    const State& s = *state_;
    double v;
    switch (s.part) {
        case LoudnessPart::Range:
            into.range = ebur128_loudness_range(s.meter, &v) == EBUR128_SUCCESS ? v : 0.0;
            break;
        case LoudnessPart::ShortTerm:
            into.maxShortTerm = std::max(into.maxShortTerm, s.maximum);
            break;
        case LoudnessPart::Momentary:
            into.maxMomentary = std::max(into.maxMomentary, s.maximum);
            [[fallthrough]];
        case LoudnessPart::Integrated:
            into.integrated = ebur128_loudness_global(s.meter, &v) == EBUR128_SUCCESS ? Finite(v) : None;
            break;
        case LoudnessPart::Peak:
            if (s.peak > 0) into.truePeak = std::max(into.truePeak, 20 * std::log10(s.peak));
            break;
    }
}

Loudness LoudnessMeter::Unmeasured() { return {None, 0.0, None, None, None}; }

}  // namespace tessivox::stream
