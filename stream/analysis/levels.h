// The level of a frame's audio: peak and RMS of each channel in dBFS (full
// scale 32768), minus infinity for a channel of digital silence.
#pragma once

#include <cstdint>

namespace tessivox::stream {

inline constexpr int MaxLevelChannels = 4;

struct ChannelLevels {
    double peakDbfs[MaxLevelChannels];
    double rmsDbfs[MaxLevelChannels];
};

// `frames` interleaved sample frames of `channels` (at most MaxLevelChannels).
ChannelLevels MeasureLevels(const int16_t* pcm, int64_t frames, int channels);

}  // namespace tessivox::stream
