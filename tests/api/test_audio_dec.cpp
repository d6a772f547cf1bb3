#include <gtest/gtest.h>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

struct Row {
    int chn, pa, mode, secondChannel, secondBlock, qu;
    Layout layout;
};

// Every row of the decision table, with the channel block it reads.
const Row Rows[] = {
    {0, 0, 0, 0, 0, 0, Layout::Stereo16},  {0, 0, 9, 1, 0, 0, Layout::Stereo16}, {0, 1, 0, 0, 0, 0, Layout::Mono16},
    {0, 1, 15, 1, 1, 0, Layout::Mono16},   {1, 0, 0, 0, 0, 1, Layout::Pair12},   {2, 1, 0, 1, 1, 1, Layout::Pair12},
    {3, 0, 1, 1, 0, 1, Layout::First12},   {1, 1, 1, 0, 1, 1, Layout::First12},  {1, 0, 2, 1, 0, 1, Layout::Second12},
    {1, 0, 2, 1, 1, 1, Layout::Second12},  {1, 0, 2, 2, 0, 1, Layout::First12},  {2, 0, 2, 0, 1, 1, Layout::First12},
    {0, 0, 0, 0, 0, 1, Layout::Stereo16},  // QU 1 in the 16-bit arrangement: 16-bit kernels, 12-bit code concealed
};

class AudioDec : public testing::TestWithParam<int> {};

TEST_P(AudioDec, EveryDecisionRowDecodesAndConceals) {
    const int system = GetParam();
    for (const auto& r : Rows) {
        for (int smp : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "chn " << r.chn << " pa " << r.pa << " mode " << r.mode << " sc "
                                            << r.secondChannel << " sb " << r.secondBlock << " smp " << smp);
            FrameRecipe s;
            s.system = system;
            s.first = Pack(system, r.chn, r.pa, r.mode, smp, 7, r.qu);
            s.second = Pack(system, r.chn, r.pa, r.mode, smp, 11, r.qu);
            s.seed = 100 + r.chn * 7 + r.mode;
            const auto frame = BuildFrame(s);
            const auto before = frame;
            oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
            DV_AudioParam p = SentinelParam();
            p.second_block = r.secondBlock;
            p.second_channel = r.secondChannel;
            ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);

            const int minimum[2][3] = {{1580, 1452, 1053}, {1896, 1742, 1264}};
            const int samples = minimum[system][smp] + (r.secondBlock ? 11 : 7);
            EXPECT_EQ(p.samples, samples);
            EXPECT_EQ(p.channels, oracle::ChannelsOf(r.layout));
            EXPECT_EQ(p.bytes, p.channels * samples * 2);
            EXPECT_EQ(p.system, system);
            const int16_t code = r.qu ? -32704 : INT16_MIN;
            const auto expected = oracle::Expected(frame.data(), system, r.layout, r.secondBlock, samples, code);
            for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm.Sample(i), expected[i]) << "element " << i;
            EXPECT_TRUE(pcm.GuardsIntact());
            EXPECT_EQ(frame, before);
        }
    }
}

TEST_P(AudioDec, LargeAfSizeNeverConcealsPastTheConvertedFrames) {
    const int system = GetParam();
    // 48 kHz with AF_SIZE 63 names more samples than a 16-bit channel block holds,
    // and 48 kHz in the 12-bit pair arrangement more than its 1080/1296 groups.
    for (const Row& r : {Row{0, 0, 0, 0, 0, 0, Layout::Stereo16}, Row{1, 0, 0, 0, 0, 1, Layout::Pair12},
                         Row{1, 0, 1, 0, 0, 1, Layout::First12}}) {
        FrameRecipe s;
        s.system = system;
        s.first = Pack(system, r.chn, r.pa, r.mode, 0, 63, r.qu);
        const auto frame = BuildFrame(s);
        oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
        DV_AudioParam p = SentinelParam();
        p.second_block = 0;
        p.second_channel = 0;
        ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);
        EXPECT_EQ(p.samples, (system ? 1896 : 1580) + 63);
        EXPECT_TRUE(pcm.GuardsIntact());
        const int converted = oracle::ConvertedFrames(system, r.layout);
        const auto expected =
            oracle::Expected(frame.data(), system, r.layout, 0, converted, r.qu ? -32704 : INT16_MIN);
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm.Sample(i), expected[i]) << i;
    }
}

TEST_P(AudioDec, SampleRateOutsideTheTablesDecodesWithoutConcealing) {
    const int system = GetParam();
    FrameRecipe s;
    s.system = system;
    s.first = Pack(system, 0, 1, 0, 6, 3);
    const auto frame = BuildFrame(s);
    oracle::Guarded pcm(oracle::PcmBytesOf(system, Layout::Mono16));
    DV_AudioParam p = SentinelParam();
    p.second_block = 0;
    ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);
    EXPECT_EQ(p.max_samples, 0);
    EXPECT_EQ(p.samples, 0);
    EXPECT_EQ(p.bytes, 0);
    const auto expected = oracle::Decoded(frame.data(), system, Layout::Mono16, 0);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pcm.Sample(i), expected[i]) << i;
    EXPECT_EQ(pcm.Sample(0), INT16_MIN);  // planted invalid sample, left as decoded
}

TEST_P(AudioDec, RefusedControlPackClearsExactly4320Bytes) {
    const int system = GetParam();
    const uint8_t smpteOther = system == 0 ? 0xE4 : 0xF8;
    for (uint8_t pc3 : {uint8_t{0xFF}, uint8_t{0x20}, uint8_t{0xA1}, smpteOther}) {
        FrameRecipe s;
        s.system = system;
        s.first = Pack(system, 0, 0, 0);
        s.controlFirst = pc3;
        const auto frame = BuildFrame(s);
        oracle::Guarded pcm(oracle::PcmBytesOf(system, Layout::Stereo16), 0x77);
        DV_AudioParam p = SentinelParam();
        p.second_block = 0;
        EXPECT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 5) << int(pc3);
        EXPECT_EQ(p.channels, 2);
        EXPECT_EQ(p.bytes, 2 * p.samples * 2);
        for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm.data()[i], i < 4320 ? 0 : 0x77) << i;
        EXPECT_TRUE(pcm.GuardsIntact());
    }
}

TEST_P(AudioDec, NormalSpeedOfBothStandardsIsAccepted) {
    const int system = GetParam();
    for (uint8_t pc3 : {uint8_t{0xA0}, uint8_t(system == 0 ? 0xF8 : 0xE4)}) {
        FrameRecipe s;
        s.system = system;
        s.first = Pack(system, 0, 1, 0);
        s.second = Pack(system, 0, 1, 0);
        s.controlFirst = pc3;
        s.controlSecond = pc3;
        const auto frame = BuildFrame(s);
        for (int block : {0, 1}) {
            oracle::Guarded pcm(oracle::PcmBytesOf(system, Layout::Mono16));
            DV_AudioParam p = SentinelParam();
            p.second_block = block;
            EXPECT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0) << int(pc3);
        }
    }
}

TEST_P(AudioDec, FailuresLeaveRecordAndPcmAsDocumented) {
    const int system = GetParam();
    const size_t pcmBytes = 7836;
    struct Case {
        const char* name;
        FrameRecipe recipe;
        int32_t secondBlock, status;
        bool fieldsRead;  // pack fields copied into the record
    };
    auto recipe = [&](oracle::SourcePack first, oracle::SourcePack second) {
        FrameRecipe s;
        s.system = system;
        s.first = first;
        s.second = second;
        return s;
    };
    FrameRecipe noFirst = recipe(Pack(system, 0, 0, 0), Pack(system, 0, 1, 0));
    noFirst.firstPack = false;
    FrameRecipe noSecond = recipe(Pack(system, 0, 1, 0), Pack(system, 0, 1, 0));
    noSecond.secondPack = false;
    FrameRecipe badMode = recipe(Pack(system, 1, 0, 3), Pack(system, 1, 0, 3));
    badMode.controlFirst = 0x20;  // AUDIO MODE is judged before the control pack
    const Case cases[] = {
        {"no first pack", noFirst, 0, 2, false},
        {"no second pack", noSecond, 1, 2, false},
        {"second pack of the other system", recipe(Pack(system, 0, 1, 0), Pack(1 - system, 0, 1, 0)), 1, 2, false},
        {"12-bit AUDIO MODE 3", badMode, 0, 6, true},
        {"stereo from the second block", recipe(Pack(system, 0, 0, 0), Pack(system, 0, 0, 0, 2, 9)), 1, 8, true},
    };
    for (const auto& c : cases) {
        const auto frame = BuildFrame(c.recipe);
        oracle::Guarded pcm(pcmBytes, 0x77);
        const auto pcmBefore = pcm.Contents();
        DV_AudioParam p = SentinelParam();
        p.second_block = c.secondBlock;
        p.second_channel = 0;
        DV_AudioParam expected = p;
        EXPECT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), c.status) << c.name;
        EXPECT_EQ(pcm.Contents(), pcmBefore) << c.name;
        EXPECT_EQ(p.channels, Sentinel) << c.name;
        if (c.status == 2 && c.secondBlock == 0) {
            expected.samples = 0;
            expected.bytes = 0;
            EXPECT_TRUE(SameRecord(p, expected)) << c.name;
        } else if (c.status == 2) {
            expected.system = system;
            EXPECT_TRUE(SameRecord(p, expected)) << c.name;
        } else {
            EXPECT_EQ(p.bytes, Sentinel) << c.name;
            EXPECT_EQ(p.chn, c.fieldsRead ? (c.status == 6 ? 1 : 0) : Sentinel) << c.name;
            if (c.status == 8) {
                EXPECT_EQ(p.samples, (system ? 1264 : 1053) + 9) << c.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, AudioDec, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "s525" : "s625"; });

TEST(AudioInit, ReturnsZeroForAnyArgument) {
    for (int32_t v : {0, 1, -1, INT32_MAX, INT32_MIN}) EXPECT_EQ(DV_AudioInit(v), 0);
}

}  // namespace
