#include "stream/pipelines/interpolated_frames.h"

namespace tessivox::stream {

void InterpolatedFrames::Push(const FrameAudio& audio, bool emphasis, const Out& out) {
    Held h{audio.sampleFrames, audio.invalid == nullptr, {}, emphasis};
    if (audio.invalid) h.invalid.assign(audio.invalid, audio.invalid + channels_);
    frames_.push_back(std::move(h));
    samples_.Push(audio.pcm, audio.sampleFrames, settled_);
    Release(out);
}

void InterpolatedFrames::Flush(const Out& out) {
    samples_.Flush(settled_);
    Release(out);
}

void InterpolatedFrames::Release(const Out& out) {
    while (!frames_.empty()) {
        const Held& h = frames_.front();
        const size_t values = static_cast<size_t>(h.sampleFrames) * static_cast<size_t>(channels_);
        if (settled_.size() - used_ < values) break;
        out(settled_.data() + used_, h.sampleFrames, h.silence ? nullptr : h.invalid.data(), h.emphasis);
        used_ += values;
        frames_.pop_front();
    }
    if (used_ == settled_.size()) {
        settled_.clear();
        used_ = 0;
    } else if (used_ > settled_.size() / 2) {
        settled_.erase(settled_.begin(), settled_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ = 0;
    }
}

}  // namespace tessivox::stream
