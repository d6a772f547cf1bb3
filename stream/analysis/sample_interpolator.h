// --errors interpolate over a whole segment: an invalid sample lies on the line
// between the good samples of its channel on either side, across frame
// boundaries, so a frame whose every sample is invalid bridges its neighbours.
// Samples wait until each channel has its next good sample, at most
// `maxHeld` sample frames; past that, and at the end, the held invalid samples
// take the last good sample (the first one when none came before).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessivox::stream {

class SampleInterpolator {
public:
    SampleInterpolator(int channels, int16_t code, int64_t maxHeld);
    // Takes `frames` interleaved sample frames and appends to `ready` those
    // whose every sample is settled, in order.
    void Push(const int16_t* pcm, int64_t frames, std::vector<int16_t>& ready);
    // Settles and appends everything held (the end of a segment).
    void Flush(std::vector<int16_t>& ready);

    int64_t Held() const { return static_cast<int64_t>(held_.size()) / channels_; }

private:
    struct Channel {
        int64_t goodAt = -1;  // absolute sample frame of the last good sample, -1 none yet
        int16_t good = 0;
        int64_t pending = -1;  // absolute sample frame of the first unsettled invalid sample, -1 none
    };
    void Scan(int c, int64_t from);
    void Settle(int c, int64_t to, bool hold);
    void Release(std::vector<int16_t>& ready, bool all);
    int16_t& At(int64_t frame, int c) { return held_[static_cast<size_t>((frame - start_) * channels_ + c)]; }

    int channels_;
    int16_t code_;
    int64_t maxHeld_;
    int64_t start_ = 0;  // absolute sample frame of held_[0]
    std::vector<int16_t> held_;
    std::vector<Channel> ch_;
};

}  // namespace tessivox::stream
