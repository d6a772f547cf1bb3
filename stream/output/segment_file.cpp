#include "stream/output/segment_file.h"

#include "stream/output/segment_request.h"

namespace tessivox::stream {
namespace {

constexpr size_t WriteSamples = size_t{1} << 17;

}  // namespace

SegmentFile::SegmentFile(const std::string& path, const SegmentStart& start, const std::string& input,
                         bool pairFallback)
    : start_(start), input_(input), secondPair_(start.arr, pairFallback) {
    main_ = Make(path);
}

SegmentFile::Target SegmentFile::Make(const std::string& path) const {
    Target t;
    const std::vector<std::string> inputs{input_};
    t.writer = std::make_unique<AudioFileWriter>(
        SegmentRequest(path, start_.arr, start_, start_.arr.sampleRate, input_), inputs);
    t.path = path;
    if (secondPair_.Watching() && !t.writer->CanKeepChannels()) {
        const Arrangement pair = PairOf(start_.arr);
        t.pair = std::make_unique<AudioFileWriter>(SegmentRequest(path, pair, start_, pair.sampleRate, input_), inputs);
    }
    return t;
}

void SegmentFile::Write(const FrameAudio& audio) {
    secondPair_.Frame(audio);
    const size_t values = static_cast<size_t>(audio.sampleFrames) * start_.arr.channels;
    pending_.insert(pending_.end(), audio.pcm, audio.pcm + values);
    if (pending_.size() >= WriteSamples) Flush();
}

void SegmentFile::Flush() {
    if (pending_.empty()) return;
    const int64_t frames = static_cast<int64_t>(pending_.size()) / start_.arr.channels;
    main_.writer->Write(pending_.data(), frames);
    if (main_.pair) {
        FirstPairOf(pending_.data(), frames, pairBuffer_);
        main_.pair->Write(pairBuffer_.data(), frames);
    }
    pending_.clear();
}

bool SegmentFile::End() {
    Flush();
    const bool pairKept = secondPair_.PairKept();
    if (pairKept && main_.pair) {
        main_.writer = std::move(main_.pair);
    } else if (pairKept) {
        main_.writer->KeepChannels(2, SegmentRequest(main_.path, PairOf(start_.arr), start_, start_.arr.sampleRate, input_).tags);
    }
    main_.pair.reset();
    secondPair_ = SecondPairWatch(start_.arr, false);
    return pairKept;
}

void SegmentFile::Seal(bool digest) {
    if (digest) main_.writer->DigestAtSeal();
    main_.writer->Seal();
}

void SegmentFile::Commit(const std::string& path) { main_.writer->Commit(path); }

}  // namespace tessivox::stream
