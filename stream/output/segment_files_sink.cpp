#include "stream/output/segment_files_sink.h"

#include "stream/output/atomic_output.h"

namespace tessivox::stream {

void SegmentFilesSink::Open(const SegmentStart& start) {
    if (noClobber_ && start.index >= 2) RefuseExisting(SegmentPath(output_, start.index, 2));
    if (start.index == 2) {
        if (noClobber_) RefuseExisting(SegmentPath(output_, 1, 2));
        SettleFirst(false);
    }
    const std::string file = start.index == 1 ? output_ : SegmentPath(output_, start.index, 2);
    outputs_.emplace_back();
    outputs_.back().file = file;
    open_ = std::make_unique<SegmentFile>(file, start, input_, true);
    openIsFirst_ = start.index == 1;
}

void SegmentFilesSink::Write(const FrameAudio& audio) { open_->Write(audio); }

void SegmentFilesSink::Close() {
    if (!open_) return;
    if (open_->End()) {
        outputs_.back().channels = 2;
        outputs_.back().channelNote = SecondPairNote;
    }
    open_->Seal(digests_);
    outputs_.back().md5 = open_->Md5();
    outputs_.back().sha256 = open_->Sha256();
    outputs_.back().loudness = open_->Measured();
    if (openIsFirst_) {
        first_ = std::move(open_);
        return;
    }
    Seal(std::move(open_), outputs_.back().file);
}

void SegmentFilesSink::Finish() { SettleFirst(true); }

void SegmentFilesSink::Commit() {
    for (auto& [file, path] : sealed_) file->Commit(path);
    sealed_.clear();
}

void SegmentFilesSink::SettleFirst(bool only) {
    if (!first_) return;
    if (!only) outputs_[0].file = SegmentPath(output_, 1, 2);
    Seal(std::move(first_), outputs_[0].file);
}

void SegmentFilesSink::Seal(std::unique_ptr<SegmentFile> file, const std::string& path) {
    file->Seal();
    sealed_.emplace_back(std::move(file), path);
}

}  // namespace tessivox::stream
