#include "stream/output/one_place_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

void OnePlaceSink::Open(const SegmentStart& start) {
    if (start.index > 1) throw StreamError(ErrorKind::Output, OnePlaceRefusal(output_, start.firstFrame, true));
    outputs_.emplace_back();
    outputs_.back().file = output_;
    open_ = std::make_unique<SegmentFile>(output_, start, input_, false);
}

void OnePlaceSink::Close() {
    if (!open_) return;
    open_->End();
    open_->Seal();
    outputs_.back().loudness = open_->Measured();
    open_->Commit(output_);
    open_.reset();
}

std::string OnePlaceRefusal(const std::string& output, int64_t frame, bool written) {
    struct stat st {};
    const bool known = output == "-" ? fstat(STDOUT_FILENO, &st) == 0 : stat(output.c_str(), &st) == 0;
    const std::string what = output == "-"                   ? "standard output"
                             : known && S_ISFIFO(st.st_mode) ? output + " is a FIFO and"
                                                             : output + " is a device and";
    return what + " takes one sound file, but the audio changes at frame " + std::to_string(frame) +
           " (a second segment); " +
           (written ? "it holds the audio before that frame, which is not the whole input"
                    : "nothing was written") +
           ": name a file (the segments then go to NAME-001.EXT, NAME-002.EXT...) or use --resample RATE for one file";
}

}  // namespace tessivox::stream
