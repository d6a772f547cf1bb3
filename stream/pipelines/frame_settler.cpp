#include "stream/pipelines/frame_settler.h"

namespace tessivox::stream {

void FrameSettler::Audio(AnalyzedFrame& it, const Arrangement& arr, FrameStatus status, int64_t borrowedFrom) {
    if (!open_ || !arr_.SameSegment(arr)) OpenSegment(arr, it);
    const bool own = status == FrameStatus::Ok || status == FrameStatus::Recovered;
    const int samples = clock_.Next(arr, own ? it.samples : -1);
    if (status == FrameStatus::Borrowed) {
        DecodeFrameAudio(it, arr, samples, errors_);
    } else if (!own) {
        SilenceFrameAudio(it, arr, samples);
    }
    if (deemph_ && arr.emphasis) deemph_->Process(it.pcm.data(), samples);
    sink_.Write({it.pcm.data(), samples, status == FrameStatus::Silence || status == FrameStatus::Lost ? nullptr : it.invalid.data()});
    segments_.Frame(it.number, samples, arr.emphasis);
    frames_.Decoded(it, status, borrowedFrom);
}

void FrameSettler::OpenSegment(const Arrangement& arr, const AnalyzedFrame& first) {
    CloseSegment();
    open_ = true;
    arr_ = arr;
    segments_.Open(arr, first.number, deemphasis_);
    clock_.Restart();
    deemph_ = deemphasis_ ? std::make_unique<Deemphasis>(arr.channels, arr.sampleRate) : nullptr;
    sink_.Open(SegmentStart{segments_.OpenIndex(), first.number, arr, first.tc, first.rec});
}

void FrameSettler::CloseSegment() {
    if (!open_) return;
    open_ = false;
    sink_.Close();
    segments_.Close();
}

std::vector<SegmentRecord> FrameSettler::Finish() {
    frames_.Finish();
    CloseSegment();
    sink_.Finish();
    std::vector<SegmentRecord>& segments = segments_.Segments();
    const std::vector<SegmentOutput>& outputs = sink_.Outputs();
    for (size_t i = 0; i < segments.size() && i < outputs.size(); ++i) {
        segments[i].file = outputs[i].file;
        if (outputs[i].channels > 0) {
            segments[i].channels = outputs[i].channels;
            segments[i].channelNote = outputs[i].channelNote;
        }
    }
    return segments;
}

}  // namespace tessivox::stream
