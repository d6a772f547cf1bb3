#include <gtest/gtest.h>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

DVAudioFormat Format(int32_t system, int32_t quantization, int32_t fourChannel, int32_t independent, int32_t channel,
                     int32_t samples) {
    return DVAudioFormat{system, 0x5A5A5A5A, quantization, fourChannel, independent, channel, samples};
}

class DecodeAudio : public testing::TestWithParam<int32_t> {};

TEST_P(DecodeAudio, EveryDecisionRow) {
    const int32_t systemField = GetParam();  // 0, or any other value for 625/50
    const int system = systemField == 0 ? 0 : 1;
    struct Row {
        int32_t fourChannel, independent, channel;
        Layout layout;
        int block;
    } rows[] = {
        {0, 0, 0, Layout::Stereo16, 0}, {0, 0, 77, Layout::Stereo16, 0}, {0, 1, 0, Layout::Mono16, 0},
        {0, -4, 1, Layout::Mono16, 1},  {1, 0, 0, Layout::Pair12, 0},    {3, 0, 1, Layout::Pair12, 1},
        {1, 1, 0, Layout::First12, 0},  {1, 1, 1, Layout::Second12, 0},  {-1, 1, 2, Layout::First12, 1},
        {1, 9, 3, Layout::Second12, 1},
    };
    const auto frame = BuildFrame(FrameRecipe{system, {}, {}, 0xA0, 0xA0, true, true, 5});
    for (const auto& r : rows) {
        for (int32_t quantization : {0, 1, 2}) {
            for (int32_t samples : {0, 1000, 1296, 5000}) {
                SCOPED_TRACE(testing::Message() << "four " << r.fourChannel << " ind " << r.independent << " ch "
                                                << r.channel << " qu " << quantization << " n " << samples);
                const auto before = frame;
                oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
                const DVAudioFormat f = Format(systemField, quantization, r.fourChannel, r.independent, r.channel, samples);
                ASSERT_EQ(DVDecodeAudio(frame.data(), pcm.pcm(), &f), 0);
                const int16_t code = quantization == 1 ? -32704 : INT16_MIN;
                const auto expected = oracle::Expected(frame.data(), system, r.layout, r.block, samples, code);
                for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm.Sample(i), expected[i]) << i;
                EXPECT_TRUE(pcm.GuardsIntact());
                EXPECT_EQ(frame, before);
            }
        }
    }
}

TEST_P(DecodeAudio, ChannelOutsideItsRangeIsRefusedWithNothingWritten) {
    const int system = GetParam() == 0 ? 0 : 1;
    const auto frame = BuildFrame(FrameRecipe{system, {}, {}, 0xA0, 0xA0, true, true, 6});
    const DVAudioFormat cases[] = {
        Format(GetParam(), 0, 1, 1, 4, 100),  Format(GetParam(), 0, 1, 1, -1, 100),
        Format(GetParam(), 0, 0, 1, 2, 100),  Format(GetParam(), 0, 0, 1, -1, 100),
        Format(GetParam(), 1, 1, 0, 2, 100),  Format(GetParam(), 1, 1, 0, INT32_MIN, 100),
    };
    for (const auto& f : cases) {
        oracle::Guarded pcm(7836, 0x77);
        const auto before = pcm.Contents();
        EXPECT_EQ(DVDecodeAudio(frame.data(), pcm.pcm(), &f), 6) << f.four_channel << " " << f.independent << " " << f.channel;
        EXPECT_EQ(pcm.Contents(), before);
        EXPECT_TRUE(pcm.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, DecodeAudio, testing::Values(0, 1, -7),
                         [](const auto& info) { return "system" + std::to_string(info.index); });

}  // namespace
