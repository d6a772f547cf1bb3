// The audio handed to the caller's SampleSink, in writes of a bounded size.
#pragma once

#include <vector>

#include "stream/output/audio_sink.h"

namespace tessivox::stream {

class MemorySink : public AudioSink {
public:
    explicit MemorySink(SampleSink& to) : to_(to) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override;
    void Close() override { Flush(); }
    void Finish() override {}

private:
    void Flush();

    SampleSink& to_;
    int index_ = 0, channels_ = 0;
    std::vector<int16_t> pending_;
};

// No audio at all (info).
class NoAudioSink : public AudioSink {
public:
    void Open(const SegmentStart&) override { outputs_.emplace_back(); }
    void Write(const FrameAudio&) override {}
    void Close() override {}
    void Finish() override {}
};

}  // namespace tessivox::stream
