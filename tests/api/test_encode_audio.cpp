/*
 * Checks DVEncodeAudio by encoding random PCM into a random frame and reading it back through
 * DVDecodeAudio. Each row gives a channel arrangement, the channel block it must fill and the
 * decode settings that find the same sound again. The tests also require that the PCM, the bytes
 * around both buffers and the rest of the frame stay as they were. A fourChannel value other than
 * 0 or 1 must return 7 and leave the frame alone.
 */
#include <gtest/gtest.h>

#include <random>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

struct Row {
    int32_t fourChannel = 0, independent = 0, channel = 0;
    Layout layout;
    int block;  // -1: both channel blocks
    // DVDecodeAudio's independent and channel for reading it back.
    int32_t backIndependent = 0, backChannel = 0;
    // Gives the value a sample is expected to have after encoding and decoding, which for the
    // 12-bit rows is not simply the input.
    int16_t (*through)(int16_t) = Through16;
    bool firstPlaceOnly = false;  // only `samples` groups written, their second place 0
};

// Unlike decoding, encoding refuses no channel value here: one that selects nothing falls back to
// block 0, as 5 and -7 do. Independent must be exactly 1 for channel to count, so independent 3
// with channel 1 still fills block 0. For four independent channels, 2 and 3 both go to the first
// place of block 1.
const Row Rows[] = {
    {.layout = Layout::Stereo16, .block = -1},
    {.channel = 9, .layout = Layout::Stereo16, .block = -1},
    {.independent = 1, .channel = 1, .layout = Layout::Mono16, .block = 1, .backIndependent = 1, .backChannel = 1},
    {.independent = 1, .channel = 2, .layout = Layout::Mono16, .block = 0, .backIndependent = 1},
    {.independent = 1, .layout = Layout::Mono16, .block = 0, .backIndependent = 1},
    {.independent = 3, .channel = 1, .layout = Layout::Mono16, .block = 0, .backIndependent = 1},
    {.fourChannel = 1, .channel = 1, .layout = Layout::Pair12, .block = 1, .backChannel = 1, .through = Through12},
    {.fourChannel = 1, .channel = 5, .layout = Layout::Pair12, .block = 0, .through = Through12},
    {.fourChannel = 1, .independent = 1, .channel = 2, .layout = Layout::First12, .block = 1,
     .backIndependent = 1, .backChannel = 2, .through = Through12, .firstPlaceOnly = true},
    {.fourChannel = 1, .independent = 1, .channel = 3, .layout = Layout::First12, .block = 1,
     .backIndependent = 1, .backChannel = 2, .through = Through12, .firstPlaceOnly = true},
    {.fourChannel = 1, .independent = 1, .channel = 1, .layout = Layout::First12, .block = 0,
     .backIndependent = 1, .through = Through12, .firstPlaceOnly = true},
    {.fourChannel = 1, .independent = 1, .channel = -7, .layout = Layout::First12, .block = 0,
     .backIndependent = 1, .through = Through12, .firstPlaceOnly = true},
    {.fourChannel = 1, .independent = 2, .channel = 3, .layout = Layout::First12, .block = 0,
     .backIndependent = 1, .through = Through12, .firstPlaceOnly = true},
};

class EncodeAudio : public testing::TestWithParam<int32_t> {};

TEST_P(EncodeAudio, EveryDecisionRowFillsItsChannelBlockAndRoundTrips) {
    const int32_t systemField = GetParam();
    const int system = systemField == 0 ? 0 : 1;
    // The number of sample groups that one 12-bit channel block holds, and so the upper limit for
    // what a larger sample count can write.
    const int capacity12 = system ? 1296 : 1080;
    for (const auto& r : Rows) {
        for (int32_t samples : {0, 700, capacity12, 3000}) {
            SCOPED_TRACE(testing::Message() << "four " << r.fourChannel << " ind " << r.independent << " ch "
                                            << r.channel << " samples " << samples);
            oracle::Guarded frame(oracle::RandomFrame(system, 61));
            const auto before = frame.Contents();
            const int pcmSamples = oracle::PcmBytesOf(system, r.layout) / 2;
            oracle::Guarded pcm(2 * pcmSamples);
            // The fixed seed gives the same PCM on each pass, so passes differ only in the row and
            // the sample count.
            std::mt19937 rng(62);
            for (int i = 0; i < pcmSamples; ++i) pcm.SetSample(i, static_cast<int16_t>(rng()));
            const auto pcmBefore = pcm.Contents();
            const DVAudioFormat f{systemField, 0, 0, r.fourChannel, r.independent, r.channel, samples};
            ASSERT_EQ(DVEncodeAudio(frame.data(), pcm.pcm(), &f), 0);
            EXPECT_EQ(pcm.Contents(), pcmBefore);
            EXPECT_TRUE(frame.GuardsIntact());
            EXPECT_TRUE(pcm.GuardsIntact());

            // The random frame makes a stray write visible: outside the row's block, each byte
            // must still equal the copy taken before the call.
            EXPECT_EQ(oracle::ForeignChange(before, frame.Contents(), system, r.block), -1);

            // Read back what was written, through DVDecodeAudio on the same arrangement.
            const DVAudioFormat back{systemField, 0, 0, r.fourChannel, r.backIndependent, r.backChannel, 0};
            oracle::Guarded out(2 * pcmSamples);
            ASSERT_EQ(DVDecodeAudio(frame.data(), out.pcm(), &back), 0);
            // Only the rows that fill the first place depend on the sample count: 3000 in 525/60
            // is cut to 1080, and 700 stays 700. The other rows must carry the full block even
            // when the count is 0.
            const int checked = r.firstPlaceOnly ? std::clamp(samples, 0, capacity12) : pcmSamples;
            for (int i = 0; i < checked; ++i) ASSERT_EQ(out.Sample(i), r.through(pcm.Sample(i))) << i;
            if (r.firstPlaceOnly) {
                // These rows read back through channel 0 or 2, so adding 1 selects the second
                // place of the same block.
                const DVAudioFormat secondPlace{systemField, 0, 0, 1, 1, r.backChannel + 1, 0};
                ASSERT_EQ(DVDecodeAudio(frame.data(), out.pcm(), &secondPlace), 0);
                for (int i = 0; i < checked; ++i) ASSERT_EQ(out.Sample(i), 0) << "second place of group " << i;
            }
        }
    }
}

// DVDecodeAudio takes any nonzero fourChannel as four channels, but the encoder accepts only 1 for
// that, so a format that decodes may be refused here.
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
