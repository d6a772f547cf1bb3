// Four-channel 12-bit audio whose second pair is invalid in every sample of a
// segment keeps only its first pair: in the segment's file, and in what info
// measures of it. A watch counts the second pair's samples as they go by.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/analysis/segmenter.h"
#include "stream/output/audio_sink.h"

namespace tessivox::stream {

inline constexpr const char* SecondPairNote = "every sample of the second pair is invalid throughout the segment";

// The first pair of four-channel 12-bit audio, as a file of its own has it.
Arrangement PairOf(Arrangement arr);

// Channels 1 and 2 of `frames` four-channel sample frames, into `pair`.
void FirstPairOf(const int16_t* four, int64_t frames, std::vector<int16_t>& pair);

class SecondPairWatch {
public:
    // Watches only four-channel 12-bit audio, and only when `enabled`.
    SecondPairWatch(const Arrangement& arr, bool enabled) : watching_(enabled && arr.layout == Layout::Four12) {}
    bool Watching() const { return watching_; }
    // Silence put in (no invalid counts) does not count.
    void Frame(const FrameAudio& audio);
    // Every second-pair sample so far is invalid.
    bool StillInvalid() const { return watching_ && invalid_ == samples_; }
    // At the segment's end: the first pair is kept.
    bool PairKept() const { return StillInvalid() && samples_ > 0; }

private:
    bool watching_;
    int64_t invalid_ = 0, samples_ = 0;
};

}  // namespace tessivox::stream
