#include "stream/output/segment_files_sink.h"

#include <sys/stat.h>

#include "stream/input/stream_error.h"

namespace tessivox::stream {
namespace {

bool WrittenInPlace(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

constexpr const char* SecondPairNote = "every sample of the second pair is invalid throughout the segment";

}  // namespace

void SegmentFilesSink::Open(const SegmentStart& start) {
    if (start.index == 2) SettleFirst(false);
    if (start.index == 1) {
        outputs_.push_back(SegmentOutput{output_, 0, ""});
        open_ = std::make_unique<SegmentFile>(output_, start, input_, true);
        openIsFirst_ = true;
        if (!WrittenInPlace(output_)) {
            renameFirst_ = true;
            return;
        }
        try {
            open_->AddCopy(SegmentPath(output_, 1, 2));
        } catch (const StreamError& e) {
            copyError_ = e.what();
        }
        return;
    }
    const std::string file = SegmentPath(output_, start.index, 2);
    outputs_.push_back(SegmentOutput{file, 0, ""});
    open_ = std::make_unique<SegmentFile>(file, start, input_, true);
    openIsFirst_ = false;
}

void SegmentFilesSink::Write(const FrameAudio& audio) { open_->Write(audio); }

void SegmentFilesSink::Close() {
    if (!open_) return;
    if (open_->End()) {
        outputs_.back().channels = 2;
        outputs_.back().channelNote = SecondPairNote;
    }
    if (openIsFirst_) {
        first_ = std::move(open_);
        return;
    }
    open_->Commit();
    open_.reset();
}

void SegmentFilesSink::Finish() { SettleFirst(true); }

void SegmentFilesSink::SettleFirst(bool only) {
    if (!first_) return;
    const std::unique_ptr<SegmentFile> s = std::move(first_);
    if (only) {
        s->Commit();
        return;
    }
    const std::string stem = SegmentPath(output_, 1, 2);
    if (renameFirst_) {
        s->Commit(stem);
    } else {
        if (!s->HasCopy()) throw StreamError(ErrorKind::Output, copyError_);
        s->CommitCopy();
    }
    outputs_[0].file = stem;
}

void StandardOutputSink::Open(const SegmentStart& start) {
    if (start.index > 1) {
        throw StreamError(ErrorKind::Output,
                          "the audio changes at frame " + std::to_string(start.firstFrame) +
                              " and standard output takes one segment: name an output file or use --resample");
    }
    outputs_.push_back(SegmentOutput{"-", 0, ""});
    open_ = std::make_unique<SegmentFile>("-", start, input_, false);
}

void StandardOutputSink::Close() {
    if (!open_) return;
    open_->End();
    open_->Commit();
    open_.reset();
}

}  // namespace tessivox::stream
