// The batch loop with several threads settles every frame as one thread does,
// whether a batch is analysed on the caller's thread (an input slower than the
// work) or shared out on the pool while the next is found.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "dv_fixture.h"
#include "stream/input/frame_assembler.h"
#include "stream/pipelines/batch_analysis.h"

namespace {

using namespace fixture;
using tessivox::stream::AnalyzedFrame;
using tessivox::stream::Arrangement;
using tessivox::stream::Chunk;
using tessivox::stream::ChunkSource;
using tessivox::stream::DecodeOptions;
using tessivox::stream::FrameAssembler;
using tessivox::stream::FrameStatus;

struct Settled {
    int64_t number, offset, borrowedFrom;
    FrameStatus status;
    std::vector<int16_t> pcm;
    bool operator==(const Settled&) const = default;
};

// Slow off the test's thread, so a batch sequenced on the run's thread is
// still going when the caller goes on: one done on the caller's thread must
// wait for it.
struct Recorder : tessivox::stream::SettledFrames {
    std::vector<Settled> got;
    std::thread::id caller = std::this_thread::get_id();
    void Audio(AnalyzedFrame& it, const Arrangement&, FrameStatus status, int64_t borrowedFrom) override {
        if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::microseconds(300));
        // A frame that borrows packs is decoded once it is settled, which this one does not do.
        got.push_back({it.number, it.offset, borrowedFrom, status, it.own ? it.pcm : std::vector<int16_t>{}});
    }
    void NoAudio(const AnalyzedFrame& it, FrameStatus status) override {
        if (std::this_thread::get_id() != caller) std::this_thread::sleep_for(std::chrono::microseconds(300));
        got.push_back({it.number, it.offset, -1, status, {}});
    }
};

// Frames in memory whose reading looks ahead of the consumer now and then, so
// the loop changes between the pool and the caller's thread from batch to batch.
class Scripted : public ChunkSource {
public:
    Scripted(const std::vector<uint8_t>& bytes, int64_t every) : finder_(bytes.data(), bytes.size()), every_(every) {}
    bool Next(Chunk& chunk) override {
        ++calls_;
        return finder_.Next(chunk);
    }
    int64_t BytesRead() const override { return finder_.BytesRead(); }
    int64_t TimesAhead() const override { return every_ ? calls_ / every_ : -1; }

private:
    FrameAssembler finder_;
    int64_t every_;
    int64_t calls_ = 0;
};

std::vector<Settled> Settle(const std::vector<uint8_t>& bytes, int threads, int64_t every) {
    Recorder settled;
    tessivox::stream::PackLender lender(settled);
    Scripted source(bytes, every);
    DecodeOptions o;
    o.threads = threads;
    EXPECT_EQ(tessivox::stream::AnalyzeInBatches(source, o, lender, {}, static_cast<int64_t>(bytes.size())), 300);
    lender.Finish();
    return settled.got;
}

TEST(BatchAnalysis, ThreadsSettleWhatOneThreadSettles) {
    Audio a;
    a.smp = 2;
    auto f = ToneFrames(1, a, 300);
    // Frames whose packs are borrowed across a batch's end and within one.
    for (const int i : {47, 48, 49, 95, 130}) LoseAllPacks(f[static_cast<size_t>(i)]);
    LoseEvenSequencePacks(f[200]);
    auto bytes = Concat(f);
    bytes.insert(bytes.begin() + 144000 * 100, 5000, 0x11);
    const std::vector<Settled> one = Settle(bytes, 1, 0);
    ASSERT_EQ(one.size(), 301u);
    // 0: always on the pool; else the reading is ahead every `every` chunks.
    for (const int64_t every : {0, 75, 150, 1000}) {
        EXPECT_TRUE(Settle(bytes, 4, every) == one) << "ahead every " << every << " chunks";
    }
}

}  // namespace
