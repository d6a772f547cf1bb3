#include <gtest/gtest.h>

#include <random>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

struct Row {
    int32_t fourChannel, independent, channel;
    Layout layout;
    int block;  // -1: both channel blocks
    int32_t decodeChannel;  // DVDecodeAudio's channel for reading it back
};

const Row Rows[] = {
    {0, 0, 0, Layout::Stereo16, -1, 0}, {0, 0, 9, Layout::Stereo16, -1, 0}, {0, 1, 1, Layout::Mono16, 1, 1},
    {0, 1, 2, Layout::Mono16, 0, 0},    {0, 1, 0, Layout::Mono16, 0, 0},     {0, 3, 1, Layout::Mono16, 0, 0},
    {1, 0, 1, Layout::Pair12, 1, 1},    {1, 0, 5, Layout::Pair12, 0, 0},     {1, 1, 2, Layout::First12, 1, 2},
    {1, 1, 3, Layout::First12, 1, 2},   {1, 1, 1, Layout::First12, 0, 0},    {1, 1, -7, Layout::First12, 0, 0},
    {1, 2, 3, Layout::First12, 0, 0},
};

class EncodeAudio : public testing::TestWithParam<int32_t> {};

TEST_P(EncodeAudio, EveryDecisionRowFillsItsChannelBlockAndRoundTrips) {
    const int32_t systemField = GetParam();
    const int system = systemField == 0 ? 0 : 1;
    const int capacity12 = system ? 1296 : 1080;
    for (const auto& r : Rows) {
        for (int32_t samples : {0, 700, capacity12, 3000}) {
            SCOPED_TRACE(testing::Message() << "four " << r.fourChannel << " ind " << r.independent << " ch "
                                            << r.channel << " samples " << samples);
            oracle::Guarded frame(oracle::RandomFrame(system, 61));
            const auto before = frame.Contents();
            const int pcmSamples = oracle::PcmBytesOf(system, r.layout) / 2;
            oracle::Guarded pcm(2 * pcmSamples);
            std::mt19937 rng(62);
            for (int i = 0; i < pcmSamples; ++i) pcm.SetSample(i, static_cast<int16_t>(rng()));
            const auto pcmBefore = pcm.Contents();
            const DVAudioFormat f{systemField, 0, 0, r.fourChannel, r.independent, r.channel, samples};
            ASSERT_EQ(DVEncodeAudio(frame.data(), pcm.pcm(), &f), 0);
            EXPECT_EQ(pcm.Contents(), pcmBefore);
            EXPECT_TRUE(frame.GuardsIntact());
            EXPECT_TRUE(pcm.GuardsIntact());

            EXPECT_EQ(oracle::ForeignChange(before, frame.Contents(), system, r.block), -1);

            // Read back what was written, through DVDecodeAudio on the same arrangement.
            const int32_t independent = r.layout == Layout::First12 || r.layout == Layout::Mono16 ? 1 : 0;
            const DVAudioFormat back{systemField, 0, 0, r.fourChannel ? 1 : 0, independent, r.decodeChannel, 0};
            oracle::Guarded out(2 * pcmSamples);
            ASSERT_EQ(DVDecodeAudio(frame.data(), out.pcm(), &back), 0);
            const int checked = r.layout == Layout::First12 ? std::clamp(samples, 0, capacity12) : pcmSamples;
            for (int i = 0; i < checked; ++i) {
                const int16_t x = pcm.Sample(i);
                const int16_t want = r.fourChannel ? oracle::Expand12(oracle::Compress12(x)) : (x == INT16_MIN ? -32767 : x);
                ASSERT_EQ(out.Sample(i), want) << i;
            }
            if (r.layout == Layout::First12) {
                const DVAudioFormat secondPlace{systemField, 0, 0, 1, 1, r.decodeChannel + 1, 0};
                ASSERT_EQ(DVDecodeAudio(frame.data(), out.pcm(), &secondPlace), 0);
                for (int i = 0; i < checked; ++i) ASSERT_EQ(out.Sample(i), 0) << "second place of group " << i;
            }
        }
    }
}

TEST_P(EncodeAudio, UnsupportedFourChannelValueChangesNothing) {
    const int system = GetParam() == 0 ? 0 : 1;
    for (int32_t fourChannel : {2, -1, INT32_MAX}) {
        oracle::Guarded frame(oracle::RandomFrame(system, 63));
        const auto before = frame.Contents();
        std::vector<int16_t> pcm(2 * 1944, 9);
        const DVAudioFormat f{GetParam(), 0, 0, fourChannel, 0, 0, 100};
        EXPECT_EQ(DVEncodeAudio(frame.data(), pcm.data(), &f), 7);
        EXPECT_EQ(frame.Contents(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, EncodeAudio, testing::Values(0, 1, 5),
                         [](const auto& info) { return "system" + std::to_string(info.index); });

}  // namespace
