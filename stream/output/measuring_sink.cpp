#include "stream/output/measuring_sink.h"

namespace tessivox::stream {
namespace {

constexpr size_t MeasureSamples = size_t{1} << 17;

}  // namespace

void MeasuringSink::Open(const SegmentStart& start) {
    if (next_) next_->Open(start);
    outputs_.emplace_back();
    channels_ = start.arr.channels;
    secondPair_.emplace(start.arr, !next_);
    all_ = std::make_unique<LoudnessFeed>(channels_, start.arr.sampleRate);
    if (secondPair_->Watching()) pair_ = std::make_unique<LoudnessFeed>(2, start.arr.sampleRate);
}

void MeasuringSink::Write(const FrameAudio& audio) {
    if (next_) next_->Write(audio);
    secondPair_->Frame(audio);
    pending_.insert(pending_.end(), audio.pcm, audio.pcm + static_cast<size_t>(audio.sampleFrames) * channels_);
    if (pending_.size() >= MeasureSamples) Flush();
}

void MeasuringSink::Flush() {
    if (pending_.empty()) return;
    // A second-pair sample that is valid rules the first pair out for the segment.
    if (pair_ && !secondPair_->StillInvalid()) pair_.reset();
    if (pair_) {
        auto pair = std::make_shared<std::vector<int16_t>>();
        FirstPairOf(pending_.data(), static_cast<int64_t>(pending_.size()) / channels_, *pair);
        pair_->Push(pair);
    }
    all_->Push(std::make_shared<const std::vector<int16_t>>(std::move(pending_)));
    pending_.clear();
}

void MeasuringSink::Close() {
    if (!all_) return;
    if (next_) next_->Close();
    Flush();
    SegmentOutput m;
    m.loudness = all_->Finish();
    if (pair_) {
        const Loudness pair = pair_->Finish();
        if (secondPair_->PairKept()) {
            m.loudness = pair;
            m.channels = 2;
            m.channelNote = SecondPairNote;
        }
    }
    measured_.push_back(m);
    all_.reset();
    pair_.reset();
}

void MeasuringSink::Finish() {
    if (next_) {
        next_->Finish();
        outputs_ = next_->Outputs();
    }
    for (size_t i = 0; i < outputs_.size() && i < measured_.size(); ++i) {
        outputs_[i].loudness = measured_[i].loudness;
        if (measured_[i].channels > 0) {
            outputs_[i].channels = measured_[i].channels;
            outputs_[i].channelNote = measured_[i].channelNote;
        }
    }
}

void MeasuringSink::Commit() {
    if (next_) next_->Commit();
}

}  // namespace tessivox::stream
