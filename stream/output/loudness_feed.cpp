#include "stream/output/loudness_feed.h"

namespace tessivox::stream {
namespace {

constexpr int Slices = 6;
// Deep enough for a meter to work through its slice while the slices of the
// others go by.
constexpr size_t Waiting = 48;

}  // namespace

LoudnessFeed::LoudnessFeed(int channels, int sampleRate)
    : channels_(channels), meters_(LoudnessMeter::Full(channels, sampleRate, Slices)) {}

void LoudnessFeed::Push(const SampleBlock& block) {
    if (workers_.empty()) {
        for (auto& m : meters_) {
            LoudnessMeter* meter = m.get();
            const int channels = channels_;
            workers_.push_back(std::make_unique<OrderedWorker>(
                [meter, channels](const std::vector<int16_t>& b) {
                    meter->Add(b.data(), static_cast<int64_t>(b.size()) / channels);
                },
                Waiting));
        }
    }
    for (auto& w : workers_) w->Push(block);
}

void LoudnessFeed::Add(const int16_t* interleaved, int64_t sampleFrames) {
    for (auto& m : meters_) m->Add(interleaved, sampleFrames);
}

Loudness LoudnessFeed::Finish() {
    for (auto& w : workers_) w->Finish();
    workers_.clear();
    return LoudnessMeter::Result(meters_);
}

}  // namespace tessivox::stream
