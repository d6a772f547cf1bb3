#include "stream/analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "stream/analysis/true_peak.h"

namespace tessivox::stream {

namespace {

constexpr double None = -std::numeric_limits<double>::infinity();

constexpr int MomentaryBlocks = 4;    // 400 ms
constexpr int ShortTermBlocks = 30;   // 3 s
constexpr int RangeStep = 10;         // a loudness range block every second
constexpr int SliceBlocks = 50;       // 5 s
constexpr int WarmBlocks = 2;         // the filters' memory has faded long before 200 ms

// Mean square of the K-filtered channels (each weighted 1) and its loudness.
double EnergyOf(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }
double LoudnessOf(double energy) { return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : None; }

const double AbsoluteGate = EnergyOf(-70.0);

// The mean of the `n` blocks up to `last`, those before the stream counted as silence.
double WindowEnergy(const std::vector<double>& blocks, int64_t last, int n) {
    double sum = 0;
    for (int64_t j = std::max<int64_t>(0, last - n + 1); j <= last; ++j) sum += blocks[static_cast<size_t>(j)];
    return sum / n;
}

// Integrated loudness: the 400 ms blocks above -70 LUFS, then those within
// 10 LU of their mean.
double Integrated(const std::vector<double>& gating) {
    double sum = 0;
    for (double z : gating) sum += z;
    if (gating.empty()) return None;
    const double relative = sum / static_cast<double>(gating.size()) * 0.1;
    double gated = 0;
    size_t n = 0;
    for (double z : gating) {
        if (z >= relative) {
            gated += z;
            ++n;
        }
    }
    return n ? LoudnessOf(gated / static_cast<double>(n)) : None;
}

// Loudness range: the 3 s blocks above -70 LUFS and within 20 LU of their
// mean, from their 10th to their 95th percentile.
double Range(std::vector<double> blocks) {
    if (blocks.empty()) return 0.0;
    double sum = 0;
    for (double z : blocks) sum += z;
    const double relative = sum / static_cast<double>(blocks.size()) * 0.01;
    std::sort(blocks.begin(), blocks.end());
    const auto first = std::lower_bound(blocks.begin(), blocks.end(), relative);
    const size_t n = static_cast<size_t>(blocks.end() - first);
    if (n == 0) return 0.0;
    const double high = first[static_cast<std::ptrdiff_t>(static_cast<double>(n - 1) * 0.95 + 0.5)];
    const double low = first[static_cast<std::ptrdiff_t>(static_cast<double>(n - 1) * 0.1 + 0.5)];
    return LoudnessOf(high) - LoudnessOf(low);
}

}  // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    int channels;
    int slice, slices;
    int64_t hop;  // sample frames in a block of 100 ms (libebur128's)
    int64_t sliceFrames, warmFrames;
    int64_t pos = 0;  // sample frames seen
    std::vector<double> blocks;  // the energy of each block this part owns, in order
    // The true peak of the frames this part owns; at rates where it does not
    // apply, libebur128 measures it.
    std::optional<TruePeakMeter> truePeak;
    double peak = 0;  // linear
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, int slice, int slices)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.channels = channels;
    s.slices = std::max(1, slices);
    s.slice = slice;
    s.hop = std::max(1, (sampleRate + 5) / 10);
    s.sliceFrames = SliceBlocks * s.hop;
    s.warmFrames = WarmBlocks * s.hop;
    if (sampleRate < TruePeakMeter::RatesBelow) s.truePeak.emplace(channels);
    // Mode M keeps the 400 ms of K-filtered audio the 100 ms windows are read from.
    s.meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                           s.truePeak ? EBUR128_MODE_M : EBUR128_MODE_TRUE_PEAK);
    if (!s.meter) throw std::bad_alloc();
    // Four channels are two independent pairs: each counts as a front channel.
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) ebur128_set_channel(s.meter, c, EBUR128_LEFT);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state_->meter); }

std::vector<std::unique_ptr<LoudnessMeter>> LoudnessMeter::Full(int channels, int sampleRate, int slices) {
    std::vector<std::unique_ptr<LoudnessMeter>> parts;
    for (int k = 0; k < std::max(1, slices); ++k) {
        parts.push_back(std::make_unique<LoudnessMeter>(channels, sampleRate, k, slices));
    }
    return parts;
}

// The frames of the slices this part owns, block by block, each slice after
// the warming frames just before it, which are filtered but not counted.
void LoudnessMeter::Add(const int16_t* interleaved, int64_t sampleFrames) {
    State& s = *state_;
    while (sampleFrames > 0) {
        const int64_t index = s.pos / s.sliceFrames, offset = s.pos % s.sliceFrames;
        const bool owned = index % s.slices == s.slice;
        const bool warming = !owned && (index + 1) % s.slices == s.slice && offset >= s.sliceFrames - s.warmFrames;
        int64_t end = owned ? s.pos + s.hop - s.pos % s.hop : (index + 1) * s.sliceFrames;
        if (!owned && !warming && offset < s.sliceFrames - s.warmFrames) end -= s.warmFrames;
        const int64_t n = std::min(sampleFrames, end - s.pos);
        if (owned || warming) ebur128_add_frames_short(s.meter, interleaved, static_cast<size_t>(n));
        if (s.truePeak && owned) s.truePeak->Add(interleaved, n);
        if (s.truePeak && warming) s.truePeak->Skip(interleaved, n);
        s.pos += n;
        interleaved += n * s.channels;
        sampleFrames -= n;
        if (!owned) continue;
        double v;
        if (!s.truePeak) {
            for (int c = 0; c < s.channels; ++c) {
                if (ebur128_prev_true_peak(s.meter, static_cast<unsigned>(c), &v) == EBUR128_SUCCESS) {
                    s.peak = std::max(s.peak, v);
                }
            }
        }
        if (s.pos % s.hop != 0) continue;
        // The window of 100 ms lies within the state's 400 ms, so the reading never fails.
        v = None;
        ebur128_loudness_window(s.meter, 100, &v);
        s.blocks.push_back(std::isfinite(v) ? EnergyOf(v) : 0.0);
    }
}

Loudness LoudnessMeter::Result(const std::vector<std::unique_ptr<LoudnessMeter>>& parts) {
    Loudness l = Unmeasured();
    if (parts.empty()) return l;
    // The blocks in stream order: block j lies in slice j / SliceBlocks, which its part took in turn.
    std::vector<double> blocks;
    const size_t n = parts.size();
    for (int64_t j = 0;; ++j) {
        const int64_t slice = j / SliceBlocks;
        const State& s = *parts[static_cast<size_t>(slice) % n]->state_;
        const size_t at = static_cast<size_t>(slice / static_cast<int64_t>(n) * SliceBlocks + j % SliceBlocks);
        if (at >= s.blocks.size()) break;
        blocks.push_back(s.blocks[at]);
    }
    double peak = 0;
    for (const auto& p : parts) {
        const State& s = *p->state_;
        peak = std::max(peak, s.truePeak ? s.truePeak->Peak() : s.peak);
    }
    if (peak > 0) l.truePeak = 20 * std::log10(peak);
    std::vector<double> gating, range;
    for (int64_t j = 0; j < static_cast<int64_t>(blocks.size()); ++j) {
        const double momentary = WindowEnergy(blocks, j, MomentaryBlocks);
        const double shortTerm = WindowEnergy(blocks, j, ShortTermBlocks);
        l.maxMomentary = std::max(l.maxMomentary, LoudnessOf(momentary));
        l.maxShortTerm = std::max(l.maxShortTerm, LoudnessOf(shortTerm));
        if (j >= MomentaryBlocks - 1 && momentary >= AbsoluteGate) gating.push_back(momentary);
        if (j >= ShortTermBlocks - 1 && (j - (ShortTermBlocks - 1)) % RangeStep == 0 && shortTerm >= AbsoluteGate) {
            range.push_back(shortTerm);
        }
    }
    l.integrated = Integrated(gating);
    l.range = Range(std::move(range));
    return l;
}

Loudness LoudnessMeter::Unmeasured() { return {None, 0.0, None, None, None}; }

}  // namespace tessivox::stream
