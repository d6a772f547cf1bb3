#include "stream/analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

namespace tessivox::stream {

namespace {

constexpr double None = -std::numeric_limits<double>::infinity();

// 100 ms blocks in the momentary (400 ms) and short-term (3 s) windows.
constexpr int MomentaryBlocks = 4;
constexpr int ShortTermBlocks = 30;

// libebur128 gives -HUGE_VAL for silence; keep it as -infinity.
double Finite(double v) { return std::isfinite(v) ? v : None; }

// Mean square of the K-filtered channels, weighted, and its loudness.
double EnergyOf(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }
double LoudnessOf(double energy) { return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : None; }

}  // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    LoudnessPart part;
    int channels;
    int slice, slices;
    int64_t sliceFrames, warmFrames;
    int64_t hop;       // sample frames in the 100 ms between readings of the windows (libebur128's)
    int64_t pos = 0;   // sample frames seen
    // The energies of the last 30 blocks of 100 ms, the latest at `next` - 1:
    // the windows are read from them instead of summed again over the audio.
    std::array<double, ShortTermBlocks> blocks{};
    int next = 0;
    double maxMomentary = None, maxShortTerm = None;
    double peak = 0;   // linear
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, LoudnessPart part, int slice, int slices)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.part = part;
    s.channels = channels;
    const bool sliced = part == LoudnessPart::Peak;
    s.slices = sliced ? std::max(1, slices) : 1;
    s.slice = sliced ? slice : 0;
    s.sliceFrames = int64_t{10} * sampleRate;
    s.warmFrames = sampleRate / 10;
    s.hop = std::max(1, (sampleRate + 5) / 10);
    const int mode = part == LoudnessPart::Gated ? EBUR128_MODE_I | EBUR128_MODE_LRA : EBUR128_MODE_TRUE_PEAK;
    s.meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), mode);
    if (!s.meter) throw std::bad_alloc();
    // Four channels are two independent pairs: each counts as a front channel.
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) ebur128_set_channel(s.meter, c, EBUR128_LEFT);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state_->meter); }

std::vector<std::unique_ptr<LoudnessMeter>> LoudnessMeter::Full(int channels, int sampleRate, int slices) {
    std::vector<std::unique_ptr<LoudnessMeter>> parts;
    parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Gated));
    for (int k = 0; k < slices; ++k) {
        parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, LoudnessPart::Peak, k, slices));
    }
    return parts;
}

void LoudnessMeter::Add(const int16_t* interleaved, int64_t sampleFrames) {
    if (state_->part == LoudnessPart::Gated) {
        Gate(interleaved, sampleFrames);
    } else {
        Peak(interleaved, sampleFrames);
    }
}

// Every 100 ms of the stream, the energy of that block alone; the momentary
// and short-term loudness are the means of the last 4 and 30 (zero before the
// stream begins, as libebur128 reads its windows then).
void LoudnessMeter::Gate(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    while (sampleFrames > 0) {
        const int64_t n = std::min(sampleFrames, s.hop - s.pos % s.hop);
        ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
        s.pos += n;
        interleaved += n * s.channels;
        sampleFrames -= n;
        if (s.pos % s.hop != 0) continue;
        double v = None;
        ebur128_loudness_window(s.meter, 100, &v);
        s.blocks[static_cast<size_t>(s.next)] = EnergyOf(v);
        s.next = (s.next + 1) % ShortTermBlocks;
        double momentary = 0, shortTerm = 0;
        for (int k = 1; k <= ShortTermBlocks; ++k) {
            const double e = s.blocks[static_cast<size_t>((s.next - k + ShortTermBlocks) % ShortTermBlocks)];
            if (k <= MomentaryBlocks) momentary += e;
            shortTerm += e;
        }
        s.maxMomentary = std::max(s.maxMomentary, LoudnessOf(momentary / MomentaryBlocks));
        s.maxShortTerm = std::max(s.maxShortTerm, LoudnessOf(shortTerm / ShortTermBlocks));
    }
}

// The frames of the slices this meter owns, each after the warming frames
// just before it, which are filtered but not counted.
void LoudnessMeter::Peak(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    while (sampleFrames > 0) {
        const int64_t index = s.pos / s.sliceFrames, offset = s.pos % s.sliceFrames;
        const bool owned = index % s.slices == s.slice;
        const bool warming = !owned && (index + 1) % s.slices == s.slice && offset >= s.sliceFrames - s.warmFrames;
        int64_t end = (index + 1) * s.sliceFrames;
        if (!owned && !warming && offset < s.sliceFrames - s.warmFrames) end -= s.warmFrames;
        const int64_t n = std::min(sampleFrames, end - s.pos);
        if (owned || warming) ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
        if (owned) {
            double v;
            for (int c = 0; c < s.channels; ++c) {
                if (ebur128_prev_true_peak(s.meter, static_cast<unsigned>(c), &v) == EBUR128_SUCCESS) s.peak = std::max(s.peak, v);
            }
        }
        s.pos += n;
        interleaved += n * s.channels;
        sampleFrames -= n;
    }
}

void LoudnessMeter::Result(Loudness& into) const {
    const State& s = *state_;
    if (s.part == LoudnessPart::Peak) {
        if (s.peak > 0) into.truePeak = std::max(into.truePeak, 20 * std::log10(s.peak));
        return;
    }
    double v;
    into.integrated = ebur128_loudness_global(s.meter, &v) == EBUR128_SUCCESS ? Finite(v) : None;
    into.range = ebur128_loudness_range(s.meter, &v) == EBUR128_SUCCESS && std::isfinite(v) ? v : 0.0;
    into.maxMomentary = std::max(into.maxMomentary, s.maxMomentary);
    into.maxShortTerm = std::max(into.maxShortTerm, s.maxShortTerm);
}

Loudness LoudnessMeter::Unmeasured() { return {None, 0.0, None, None, None}; }

}  // namespace tessivox::stream
