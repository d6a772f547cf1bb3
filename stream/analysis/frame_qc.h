// What a frame's audio says about the sound, measured on the analysis threads:
// each channel's peak, energy, sum (for the DC offset) and samples clipped (in
// runs at full scale), and each stereo pair's correlation sums. Samples that
// carry the invalid code are left out. Fixed arrays: nothing is allocated.
#pragma once

#include <cstdint>

#include "stream/analysis/levels.h"

namespace tessivox::stream {

struct FrameQc {
    int channels = 0;  // 0: not measured (no audio of its own)
    int64_t measured[MaxLevelChannels] = {};  // samples measured per channel
    int peak[MaxLevelChannels] = {};          // largest magnitude
    double energy[MaxLevelChannels] = {};     // sum of squares
    int64_t sum[MaxLevelChannels] = {};
    int clipped[MaxLevelChannels] = {};
    double cross[MaxLevelChannels / 2] = {};  // sum of left * right per pair

    double PeakDbfs(int c) const;  // -infinity for digital silence
    double RmsDbfs(int c) const;
    // Correlation of pair p over the frame, or 0 when either channel is silent.
    double Correlation(int p) const;
    int64_t Clipped() const;
};

// A sample this far from zero or more is at full scale; a run of at least
// MinClippedRun such samples of one sign counts as clipped.
inline constexpr int FullScale = 32767;
inline constexpr int MinClippedRun = 2;
// -60 dBFS as a 16-bit peak: 32768 * 10^-3 = 32.8.
inline constexpr int SilentPeak = 32;
static_assert(SilentPeak < 32.768 && SilentPeak + 1 > 32.768);

// `frames` interleaved sample frames of `channels` (at most MaxLevelChannels);
// `code` is the invalid code, left out of every measure where `skipCode`.
FrameQc MeasureFrameQc(const int16_t* pcm, int frames, int channels, int16_t code, bool skipCode);

}  // namespace tessivox::stream
