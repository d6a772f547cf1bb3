// Segment files: the first segment under OUT, renamed to STEM-001.EXT when a
// second segment follows, which goes to STEM-002.EXT, and so on. A device or
// FIFO named as OUT is written in place, so there the first segment goes to
// OUT and to STEM-001.EXT from the start.
#pragma once

#include <memory>
#include <string>

#include "stream/output/audio_sink.h"
#include "stream/output/segment_file.h"

namespace tessivox::stream {

class SegmentFilesSink : public AudioSink {
public:
    SegmentFilesSink(const std::string& output, const std::string& input) : output_(output), input_(input) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override;
    void Close() override;
    void Finish() override;

private:
    // Commits the first segment as OUT when it is the only one, else as STEM-001.EXT.
    void SettleFirst(bool only);

    std::string output_, input_;
    std::unique_ptr<SegmentFile> open_;
    bool openIsFirst_ = false;
    std::unique_ptr<SegmentFile> first_;  // closed, not yet committed
    bool renameFirst_ = false;            // the first segment is renamed at commit, else its copy is committed
    std::string copyError_;               // why the first segment's copy could not be made
};

// One segment on standard output; a second one is refused.
class StandardOutputSink : public AudioSink {
public:
    explicit StandardOutputSink(const std::string& input) : input_(input) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override { open_->Write(audio); }
    void Close() override;
    void Finish() override {}

private:
    std::string input_;
    std::unique_ptr<SegmentFile> open_;
};

}  // namespace tessivox::stream
