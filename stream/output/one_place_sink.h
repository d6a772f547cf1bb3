// Standard output, a FIFO or a device: one sound file written in place as it
// goes (WAV). A second segment has nowhere to go and is refused; the pipeline
// refuses it before anything is written when it can read the input twice.
// Four-channel 12-bit audio goes as its four channels (no first-pair file).
#pragma once

#include <memory>
#include <string>

#include "stream/output/audio_sink.h"
#include "stream/output/segment_file.h"

namespace tessivox::stream {

class OnePlaceSink : public AudioSink {
public:
    OnePlaceSink(const std::string& output, const std::string& input) : output_(output), input_(input) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override { open_->Write(audio); }
    void Close() override;
    void Finish() override {}

private:
    std::string output_, input_;
    std::unique_ptr<SegmentFile> open_;
};

// Why `output`, written in place, cannot take the second segment that starts at
// `frame`; `written`: the audio before it went there already (an input read once).
std::string OnePlaceRefusal(const std::string& output, int64_t frame, bool written);

}  // namespace tessivox::stream
