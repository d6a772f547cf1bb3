#include "stream/output/memory_sink.h"

namespace tessivox::stream {
namespace {

constexpr size_t WriteSamples = size_t{1} << 17;

}  // namespace

void MemorySink::Open(const SegmentStart& start) {
    outputs_.emplace_back();
    index_ = start.index;
    channels_ = start.arr.channels;
}

void MemorySink::Write(const FrameAudio& audio) {
    pending_.insert(pending_.end(), audio.pcm, audio.pcm + static_cast<size_t>(audio.sampleFrames) * channels_);
    if (pending_.size() >= WriteSamples) Flush();
}

void MemorySink::Flush() {
    if (pending_.empty()) return;
    to_.Write(index_, channels_, pending_.data(), static_cast<int64_t>(pending_.size()) / channels_);
    pending_.clear();
}

}  // namespace tessivox::stream
