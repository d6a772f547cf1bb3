// Every segment resampled into one file at one rate, with the first segment's
// channel count (a segment with fewer channels repeats its last one). Every
// segment's entry gives the file's digests and its loudness, measured on the
// audio as written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stream/output/audio_file.h"
#include "stream/output/audio_sink.h"
#include "stream/output/resampler.h"

namespace tessivox::stream {

class ResampledSink : public AudioSink {
public:
    // `digests`: the file's MD5 and SHA-256 in every segment's Outputs() entry.
    ResampledSink(const std::string& output, const std::string& input, int rate, bool digests)
        : output_(output), input_(input), rate_(rate), digests_(digests) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override;
    void Close() override;
    void Finish() override;
    void Commit() override;

private:
    std::string output_, input_;
    int rate_;
    bool digests_;
    std::unique_ptr<AudioFileWriter> file_;
    int channels_ = 0;  // the file's
    int segmentChannels_ = 0;
    std::unique_ptr<Resampler> resampler_;  // the open segment's
    std::vector<int16_t> mapped_;
};

}  // namespace tessivox::stream
