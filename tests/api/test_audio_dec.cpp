#include <gtest/gtest.h>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;
using oracle::Layout;

constexpr int16_t Invalid16 = INT16_MIN;
constexpr int16_t Invalid12 = -32704;  // 12-bit code 0x800 expanded

struct Row {
    int chn = 0, pa = 0, mode = 0, secondChannel = 0, secondBlock = 0, qu = 0;
    Layout layout;
    int16_t invalid = Invalid16;  // the code concealment replaces
};

// Every row of the decision table, with the channel block it reads.
const Row Rows[] = {
    {.layout = Layout::Stereo16},
    {.mode = 9, .secondChannel = 1, .layout = Layout::Stereo16},
    {.pa = 1, .layout = Layout::Mono16},
    {.pa = 1, .mode = 15, .secondChannel = 1, .secondBlock = 1, .layout = Layout::Mono16},
    {.chn = 1, .qu = 1, .layout = Layout::Pair12, .invalid = Invalid12},
    {.chn = 2, .pa = 1, .secondChannel = 1, .secondBlock = 1, .qu = 1, .layout = Layout::Pair12, .invalid = Invalid12},
    {.chn = 3, .mode = 1, .secondChannel = 1, .qu = 1, .layout = Layout::First12, .invalid = Invalid12},
    {.chn = 1, .pa = 1, .mode = 1, .secondBlock = 1, .qu = 1, .layout = Layout::First12, .invalid = Invalid12},
    {.chn = 1, .mode = 2, .secondChannel = 1, .qu = 1, .layout = Layout::Second12, .invalid = Invalid12},
    {.chn = 1, .mode = 2, .secondChannel = 1, .secondBlock = 1, .qu = 1, .layout = Layout::Second12, .invalid = Invalid12},
    {.chn = 1, .mode = 2, .secondChannel = 2, .qu = 1, .layout = Layout::First12, .invalid = Invalid12},
    {.chn = 2, .mode = 2, .secondBlock = 1, .qu = 1, .layout = Layout::First12, .invalid = Invalid12},
    // QU 1 in the 16-bit arrangement: 16-bit kernels, 12-bit code concealed.
    {.qu = 1, .layout = Layout::Stereo16, .invalid = Invalid12},
};

class AudioDec : public testing::TestWithParam<int> {};

TEST_P(AudioDec, EveryDecisionRowDecodesAndConceals) {
    const int system = GetParam();
    const int afSize[2] = {7, 11};  // of the first and second channel block's pack
    for (const auto& r : Rows) {
        for (int smp : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "chn " << r.chn << " pa " << r.pa << " mode " << r.mode << " sc "
                                            << r.secondChannel << " sb " << r.secondBlock << " smp " << smp);
            FrameRecipe s;
            s.system = system;
            s.first = Pack(system, r.chn, r.pa, r.mode, smp, afSize[0], r.qu);
            s.second = Pack(system, r.chn, r.pa, r.mode, smp, afSize[1], r.qu);
            s.seed = 100 + r.chn * 7 + r.mode;
            const auto frame = BuildFrame(s);
            const auto before = frame;
            oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
            DV_AudioParam p = SentinelParam();
            p.second_block = r.secondBlock;
            p.second_channel = r.secondChannel;
            ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);

            const int samples = oracle::MinSamples[system][smp] + afSize[r.secondBlock];
            EXPECT_EQ(p.samples, samples);
            EXPECT_EQ(p.channels, oracle::ChannelsOf(r.layout));
            EXPECT_EQ(p.bytes, p.channels * samples * 2);
            EXPECT_EQ(p.system, system);
            const auto expected =
                oracle::Expected(frame.data(), system, r.layout, r.secondBlock, samples, r.invalid);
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
    for (const Row& r : {Row{.layout = Layout::Stereo16},
                         Row{.chn = 1, .qu = 1, .layout = Layout::Pair12, .invalid = Invalid12},
                         Row{.chn = 1, .mode = 1, .qu = 1, .layout = Layout::First12, .invalid = Invalid12}}) {
        FrameRecipe s;
        s.system = system;
        s.first = Pack(system, r.chn, r.pa, r.mode, 0, 63, r.qu);
        const auto frame = BuildFrame(s);
        oracle::Guarded pcm(oracle::PcmBytesOf(system, r.layout));
        DV_AudioParam p = SentinelParam();
        p.second_block = 0;
        p.second_channel = 0;
        ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);
        EXPECT_EQ(p.samples, oracle::MinSamples[system][0] + 63);
        EXPECT_TRUE(pcm.GuardsIntact());
        const int converted = oracle::ConvertedFrames(system, r.layout);
        const auto expected = oracle::Expected(frame.data(), system, r.layout, 0, converted, r.invalid);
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
        const auto frame = BuildFrame({.system = system,
                                       .first = Pack(system, 0, 1, 0),
                                       .second = Pack(system, 0, 1, 0),
                                       .controlFirst = pc3,
                                       .controlSecond = pc3});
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
    auto caller = [](int32_t secondBlock) {
        DV_AudioParam p = SentinelParam();
        p.second_block = secondBlock;
        p.second_channel = 0;
        return p;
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
    const oracle::SourcePack mode3 = Pack(system, 1, 0, 3);
    FrameRecipe badMode = recipe(mode3, mode3);
    badMode.controlFirst = 0x20;  // AUDIO MODE is judged before the control pack
    const oracle::SourcePack stereo32 = Pack(system, 0, 0, 0, 2, 9);

    DV_AudioParam cleared = caller(0);
    cleared.samples = 0;
    cleared.bytes = 0;
    DV_AudioParam systemOnly = caller(1);
    systemOnly.system = system;
    const int32_t max48 = system ? 1944 : 1620, max32 = system ? 1296 : 1080;

    struct Case {
        const char* name;
        FrameRecipe recipe;
        int32_t secondBlock, status;
        DV_AudioParam want;  // channels and bytes are never written on these paths
    };
    const Case cases[] = {
        {.name = "no first pack", .recipe = noFirst, .secondBlock = 0, .status = 2, .want = cleared},
        {.name = "no second pack", .recipe = noSecond, .secondBlock = 1, .status = 2, .want = systemOnly},
        {.name = "second pack of the other system",
         .recipe = recipe(Pack(system, 0, 1, 0), Pack(1 - system, 0, 1, 0)),
         .secondBlock = 1,
         .status = 2,
         .want = systemOnly},
        {.name = "12-bit AUDIO MODE 3",
         .recipe = badMode,
         .secondBlock = 0,
         .status = 6,
         .want = AfterRead(caller(0), mode3, max48, oracle::MinSamples[system][0] + 20)},
        {.name = "stereo from the second block",
         .recipe = recipe(Pack(system, 0, 0, 0), stereo32),
         .secondBlock = 1,
         .status = 8,
         .want = AfterRead(caller(1), stereo32, max32, oracle::MinSamples[system][2] + 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = BuildFrame(c.recipe);
        oracle::Guarded pcm(pcmBytes, 0x77);
        const auto pcmBefore = pcm.Contents();
        DV_AudioParam p = caller(c.secondBlock);
        EXPECT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), c.status);
        EXPECT_EQ(pcm.Contents(), pcmBefore);
        EXPECT_EQ(RecordDiff(p, c.want), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, AudioDec, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "s525" : "s625"; });

TEST(SourcePackBits, AudioDecReadsEachIntoItsField) {
    for (const PackRow& row : PackRows) {
        SCOPED_TRACE(row.name);
        const auto frame = PackRowFrame(row);
        oracle::Guarded pcm(DV_AUDIO_DEC_PCM_BYTES);
        DV_AudioParam p = SentinelParam();
        p.second_block = 0;
        p.second_channel = 0;
        const DV_AudioParam want = PackRowRecord(row, p);
        ASSERT_EQ(DV_AudioDec(frame.data(), pcm.pcm(), &p), 0);
        EXPECT_EQ(RecordDiff(p, want), "");
        EXPECT_TRUE(pcm.GuardsIntact());
    }
}

TEST(AudioInit, ReturnsZeroForAnyArgument) {
    for (int32_t v : {0, 1, -1, INT32_MAX, INT32_MIN}) EXPECT_EQ(DV_AudioInit(v), 0);
}

}  // namespace
