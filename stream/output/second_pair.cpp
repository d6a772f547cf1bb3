#include "stream/output/second_pair.h"

namespace tessivox::stream {

Arrangement PairOf(Arrangement arr) {
    arr.layout = Layout::Pair12;
    arr.channels = 2;
    return arr;
}

void FirstPairOf(const int16_t* four, int64_t frames, std::vector<int16_t>& pair) {
    pair.resize(static_cast<size_t>(2 * frames));
    for (int64_t i = 0; i < frames; ++i) {
        pair[2 * i] = four[4 * i];
        pair[2 * i + 1] = four[4 * i + 1];
    }
}

void SecondPairWatch::Frame(const FrameAudio& audio) {
    if (!watching_ || !audio.invalid) return;
    invalid_ += audio.invalid[2] + audio.invalid[3];
    samples_ += 2 * audio.sampleFrames;
}

}  // namespace tessivox::stream
