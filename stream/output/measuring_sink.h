// info's audio: no file, only each segment's loudness, measured as decode's
// segment files measure theirs. Four-channel 12-bit audio whose second pair is
// invalid throughout a segment is measured as its first pair and noted as that
// file notes it. With `next`, the audio goes on there unchanged (a run into
// memory) and is measured as it is handed over, all of its channels.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "stream/output/audio_sink.h"
#include "stream/output/loudness_feed.h"
#include "stream/output/second_pair.h"

namespace tessivox::stream {

class MeasuringSink : public AudioSink {
public:
    explicit MeasuringSink(std::unique_ptr<AudioSink> next = nullptr) : next_(std::move(next)) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override;
    void Close() override;
    void Finish() override;
    void Commit() override;

private:
    void Flush();

    std::unique_ptr<AudioSink> next_;
    int channels_ = 0;
    std::unique_ptr<LoudnessFeed> all_, pair_;  // pair_: while the first pair may be what is kept
    std::optional<SecondPairWatch> secondPair_;
    std::vector<int16_t> pending_;
    std::vector<SegmentOutput> measured_;  // one per segment closed: its loudness and channels
};

}  // namespace tessivox::stream
