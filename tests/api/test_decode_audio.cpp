/*
 * Checks DVDecodeAudio against an independent oracle for the ways its format can select channels.
 * A format goes in with a generated frame, and the PCM that comes out in a guarded buffer is
 * compared sample by sample with what the oracle computes from the same frame. Formats with a
 * channel out of range must return 6 and write nothing. The suite runs once for each system value,
 * since any nonzero value means 625/50.
 */
#include <gtest/gtest.h>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

// The second field gets a conspicuous filler that the oracle is never told about, so a result that
// depended on it would show up as a mismatch.
DVAudioFormat Format(int32_t system, int32_t quantization, int32_t fourChannel, int32_t independent, int32_t channel,
                     int32_t samples) {
    return DVAudioFormat{system, 0x5A5A5A5A, quantization, fourChannel, independent, channel, samples};
}

class DecodeAudio : public testing::TestWithParam<int32_t> {};

// Any nonzero fourChannel selects 12-bit sound and any nonzero independent a single channel. With
// both set, channel / 2 is the block and channel % 2 the place within it, so channel 3 is the
// second place of block 1. With one set, channel is the block itself; with neither, it is ignored,
// as the row with 77 shows.
TEST_P(DecodeAudio, EveryDecisionRow) {
    const int32_t systemField = GetParam();  // 0, or any other value for 625/50
    const int system = systemField == 0 ? 0 : 1;
    struct Row {
        int32_t fourChannel = 0, independent = 0, channel = 0;
        Layout layout;
        int block = 0;
    } rows[] = {
        {.layout = Layout::Stereo16},
        {.channel = 77, .layout = Layout::Stereo16},
        {.independent = 1, .layout = Layout::Mono16},
        {.independent = -4, .channel = 1, .layout = Layout::Mono16, .block = 1},
        {.fourChannel = 1, .layout = Layout::Pair12},
        {.fourChannel = 3, .channel = 1, .layout = Layout::Pair12, .block = 1},
        {.fourChannel = 1, .independent = 1, .layout = Layout::First12},
        {.fourChannel = 1, .independent = 1, .channel = 1, .layout = Layout::Second12},
        {.fourChannel = -1, .independent = 1, .channel = 2, .layout = Layout::First12, .block = 1},
        {.fourChannel = 1, .independent = 9, .channel = 3, .layout = Layout::Second12, .block = 1},
    };
    // Quantisation 1 conceals the 12-bit invalid code, any other value the 16-bit one.
    const struct {
        int32_t quantization;
        int16_t invalid;
    } quantizations[] = {{.quantization = 0, .invalid = INT16_MIN},
                         {.quantization = 1, .invalid = -32704},
                         {.quantization = 2, .invalid = INT16_MIN}};
    const auto frame = BuildFrame(FrameRecipe{.system = system, .seed = 5});
    for (const auto& r : rows) {
        for (const auto [quantization, invalid] : quantizations) {
            for (int32_t samples : {0, 1000, 1296, 5000}) {
                SCOPED_TRACE(testing::Message() << "four " << r.fourChannel << " ind " << r.independent << " ch "
                                                << r.channel << " qu " << quantization << " n " << samples);
                const auto before = frame;
                // The buffer has exactly the size of the layout, so a write past the end damages a
                // guard even when every sample is right.
                oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
                const DVAudioFormat f = Format(systemField, quantization, r.fourChannel, r.independent, r.channel, samples);
                ASSERT_EQ(DVDecodeAudio(frame.data(), pcm.pcm(), &f), 0);
                const auto expected = oracle::Expected(frame.data(), system, r.layout, r.block, samples, invalid);
                for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm.Sample(i), expected[i]) << i;
                EXPECT_TRUE(pcm.GuardsIntact());
                EXPECT_EQ(frame, before);
            }
        }
    }
}

// The valid range depends on the arrangement: 0 to 3 for four independent channels, 0 to 1 when
// only one of the two flags is set. The prefilled buffer shows that the check comes before any
// output.
TEST_P(DecodeAudio, ChannelOutsideItsRangeIsRefusedWithNothingWritten) {
    const int system = GetParam() == 0 ? 0 : 1;
    const auto frame = BuildFrame(FrameRecipe{.system = system, .seed = 6});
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

// The index serves as the name suffix because GoogleTest allows no minus sign in a test name,
// which rules out the value -7.
INSTANTIATE_TEST_SUITE_P(Systems, DecodeAudio, testing::Values(0, 1, -7),
                         [](const auto& info) { return "system" + std::to_string(info.index); });

}  // namespace
