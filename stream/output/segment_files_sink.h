// Segment files: the first segment under OUT, renamed to STEM-001.EXT when a
// second segment follows, which goes to STEM-002.EXT, and so on. Each file is
// sealed as its segment ends and renamed only by Commit, when the whole run
// has succeeded. With noClobber, a segment file that exists is refused before
// anything is written.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stream/output/audio_sink.h"
#include "stream/output/segment_file.h"

namespace tessivox::stream {

class SegmentFilesSink : public AudioSink {
public:
    // `digests`: each file's MD5 and SHA-256 in Outputs().
    SegmentFilesSink(const std::string& output, const std::string& input, bool noClobber, bool digests)
        : output_(output), input_(input), noClobber_(noClobber), digests_(digests) {}
    void Open(const SegmentStart& start) override;
    void Write(const FrameAudio& audio) override;
    void Close() override;
    void Finish() override;
    void Commit() override;

private:
    // The first segment is named OUT when it is the only one, else STEM-001.EXT.
    void SettleFirst(bool only);
    void Seal(std::unique_ptr<SegmentFile> file, const std::string& path);

    std::string output_, input_;
    bool noClobber_, digests_;
    std::unique_ptr<SegmentFile> open_;
    bool openIsFirst_ = false;
    std::unique_ptr<SegmentFile> first_;  // sealed, its name not yet known
    std::vector<std::pair<std::unique_ptr<SegmentFile>, std::string>> sealed_;  // each with its final name
};

}  // namespace tessivox::stream
