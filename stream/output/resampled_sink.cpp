#include "stream/output/resampled_sink.h"

#include <algorithm>

#include "stream/output/segment_request.h"

namespace tessivox::stream {

void ResampledSink::Open(const SegmentStart& start) {
    if (!file_) {
        file_ = std::make_unique<AudioFileWriter>(SegmentRequest(output_, start.arr, start, rate_, input_),
                                                  std::vector<std::string>{input_});
        channels_ = start.arr.channels;
    }
    outputs_.emplace_back();
    outputs_.back().file = output_;
    segmentChannels_ = start.arr.channels;
    resampler_ = std::make_unique<Resampler>(channels_, start.arr.sampleRate, rate_);
}

void ResampledSink::Write(const FrameAudio& audio) {
    const int in = segmentChannels_, out = channels_;
    const int samples = audio.sampleFrames;
    const int16_t* data = audio.pcm;
    if (in != out) {
        mapped_.resize(static_cast<size_t>(samples * out));
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < out; ++c) mapped_[i * out + c] = audio.pcm[i * in + std::min(c, in - 1)];
        }
        data = mapped_.data();
    }
    const std::vector<int16_t> r = resampler_->Process(data, samples);
    file_->Write(r.data(), static_cast<int64_t>(r.size()) / out);
}

void ResampledSink::Close() {
    if (!resampler_) return;
    const std::vector<int16_t> rest = resampler_->Flush();
    file_->Write(rest.data(), static_cast<int64_t>(rest.size()) / channels_);
    resampler_.reset();
}

void ResampledSink::Finish() {
    if (!file_) return;
    if (digests_) file_->DigestAtSeal();
    file_->Seal();
    for (SegmentOutput& out : outputs_) {
        out.md5 = file_->Md5();
        out.sha256 = file_->Sha256();
        out.loudness = file_->Measured();
    }
}

void ResampledSink::Commit() {
    if (file_) file_->Commit();
}

}  // namespace tessivox::stream
