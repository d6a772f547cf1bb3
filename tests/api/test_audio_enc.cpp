#include <gtest/gtest.h>

#include <random>

#include "api/frames.h"
#include "oracle/guarded.h"

namespace {

using namespace apitest;

oracle::Guarded RandomPcm(size_t samples, uint32_t seed) {
    oracle::Guarded pcm(2 * samples);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < samples; ++i) pcm.SetSample(i, static_cast<int16_t>(rng()));
    pcm.SetSample(0, INT16_MIN);
    pcm.SetSample(5, 32767);
    return pcm;
}

int16_t Through16(int16_t x) { return x == INT16_MIN ? -32767 : x; }
int16_t Through12(int16_t x) { return oracle::Expand12(oracle::Compress12(x)); }

DV_AudioParam EncodeParam(int32_t system, int32_t qu, int32_t smp, int32_t channels, int32_t samples) {
    DV_AudioParam p = SentinelParam();
    p.system = system;
    p.qu = qu;
    p.smp = smp;
    p.channels = channels;
    p.samples = samples;
    return p;
}

struct EncCase {
    int32_t qu, channels;
    oracle::Layout layout;  // what DV_AudioDec decodes the first channel block as
};

const EncCase EncCases[] = {
    {0, 2, oracle::Layout::Stereo16},
    {0, 1, oracle::Layout::Mono16},
    {0, 5, oracle::Layout::Mono16},
    {1, 2, oracle::Layout::Pair12},
    {1, 1, oracle::Layout::First12},
};

class AudioEnc : public testing::TestWithParam<int> {};

TEST_P(AudioEnc, RoundTripsThroughInfoAndDec) {
    const int system = GetParam();
    const int minimum[2][3] = {{1580, 1452, 1053}, {1896, 1742, 1264}};
    for (const auto& c : EncCases) {
        for (int smp : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "qu " << c.qu << " channels " << c.channels << " smp " << smp);
            const int samples = minimum[system][smp] + 17;
            oracle::Guarded frame(oracle::RandomFrame(system, 51));
            const auto before = frame.Contents();
            const int pcmSamples = oracle::PcmBytesOf(system, c.layout) / 2;
            auto pcm = RandomPcm(pcmSamples, 52 + smp);
            const auto pcmBefore = pcm.Contents();
            DV_AudioParam p = EncodeParam(system, c.qu, smp, c.channels, samples);
            ASSERT_EQ(DV_AudioEnc(frame.data(), pcm.pcm(), &p), 0);
            EXPECT_EQ(pcm.Contents(), pcmBefore);
            EXPECT_TRUE(frame.GuardsIntact());
            EXPECT_TRUE(pcm.GuardsIntact());
            EXPECT_EQ(p.af_size, 17);
            EXPECT_EQ(p.max_samples, Sentinel);
            EXPECT_EQ(p.bytes, Sentinel);

            // Nothing outside the audio DIF blocks changes, nor their DIF block IDs.
            const auto after = frame.Contents();
            for (size_t i = 0; i < after.size(); ++i) {
                if (!oracle::IsAudioBlockByte(i) || (i % 12000 - 480) % 1280 < 3) {
                    ASSERT_EQ(after[i], before[i]) << i;
                }
            }

            DV_AudioParam first = SentinelParam(), second = SentinelParam();
            ASSERT_EQ(DV_AudioInfo(frame.data(), &first, &second), 0);
            EXPECT_EQ(first.system, system);
            EXPECT_EQ(first.smp, smp);
            EXPECT_EQ(first.qu, c.qu);
            EXPECT_EQ(first.samples, samples);
            EXPECT_EQ(first.channels, c.channels == 2 ? 2 : 1);
            EXPECT_EQ(first.ef, 1);
            EXPECT_EQ(second.samples, samples);

            DV_AudioParam d = SentinelParam();
            d.second_block = 0;
            d.second_channel = 0;
            oracle::Guarded out(oracle::PcmBytesOf(system, c.layout));
            ASSERT_EQ(DV_AudioDec(frame.data(), out.pcm(), &d), 0);
            EXPECT_EQ(d.channels, c.channels == 2 ? 2 : 1);
            const int limit = c.layout == oracle::Layout::First12 ? samples : pcmSamples;
            for (int i = 0; i < std::min(limit, pcmSamples); ++i) {
                const int16_t want = c.qu ? Through12(pcm.Sample(i)) : Through16(pcm.Sample(i));
                ASSERT_EQ(out.Sample(i), want) << i;
            }
        }
    }
}

TEST_P(AudioEnc, PackBytesForEachArrangement) {
    const int system = GetParam();
    const int sequences = system ? 12 : 10;
    struct Case {
        int32_t qu, channels, smp, samples;
        uint8_t pc1, pc2First, pc2Second, pc4;
        int chn, pa, mode;  // left in the record: the second channel block's
    };
    const int min48 = system ? 1896 : 1580;
    const int min32 = system ? 1264 : 1053;
    const Case cases[] = {
        {0, 2, 0, min48 + 20, 0xD4, 0x00, 0x01, 0xC0, 0, 0, 1},
        {0, 1, 0, min48 + 20, 0xD4, 0x12, 0x1F, 0xC0, 0, 1, 15},
        {1, 2, 2, min32 + 7, 0xC7, 0x30, 0x3F, 0xD1, 1, 1, 15},
        {1, 1, 2, min32 + 7, 0xC7, 0x31, 0x3F, 0xD1, 1, 1, 15},
        {0, 2, 0, min48 - 1, 0xFF, 0x00, 0x01, 0xC0, 0, 0, 1},  // below the minimum: AF_SIZE -1
        {0, 2, 1, min48, static_cast<uint8_t>(0xC0 | ((min48 - (system ? 1742 : 1452)) & 0x3F)), 0x00, 0x01, 0xC8, 0, 0, 1},
    };
    const uint8_t pc3 = system ? 0xE0 : 0xC0;
    for (const auto& c : cases) {
        std::vector<uint8_t> frame(oracle::Geo(system).frameBytes, 0x33);
        std::vector<int16_t> pcm(2 * 1944, 0);
        DV_AudioParam p = EncodeParam(system, c.qu, c.smp, c.channels, c.samples);
        ASSERT_EQ(DV_AudioEnc(frame.data(), pcm.data(), &p), 0);
        for (int s = 0; s < sequences; ++s) {
            const size_t source = 12000u * s + 480 + 1280 * (s % 2 == 0 ? 3 : 0);
            const uint8_t pc2 = s < sequences / 2 ? c.pc2First : c.pc2Second;
            const std::vector<uint8_t> wantSource{0x50, c.pc1, pc2, pc3, c.pc4};
            const std::vector<uint8_t> wantControl{0x51, 0x3F, 0xCF, 0xA0, 0xFF};
            EXPECT_EQ(std::vector<uint8_t>(&frame[source + 3], &frame[source + 8]), wantSource) << "sequence " << s;
            EXPECT_EQ(std::vector<uint8_t>(&frame[source + 1283], &frame[source + 1288]), wantControl) << s;
            EXPECT_EQ(frame[source + 2], 0x33);
        }
        EXPECT_EQ(p.af_size, c.samples - (c.smp == 0 ? min48 : c.smp == 2 ? min32 : (system ? 1742 : 1452)));
        EXPECT_EQ(p.lf, 1);
        EXPECT_EQ(p.sm, 0);
        EXPECT_EQ(p.stype, 0);
        EXPECT_EQ(p.ml, 1);
        EXPECT_EQ(p.tc, 1);
        EXPECT_EQ(p.ef, 1);
        EXPECT_EQ(p.chn, c.chn);
        EXPECT_EQ(p.pa, c.pa);
        EXPECT_EQ(p.audio_mode, c.mode);
    }
}

TEST_P(AudioEnc, UnsupportedQuantisationOrRateChangesNothing) {
    const int system = GetParam();
    const std::pair<int32_t, int32_t> cases[] = {{2, 0}, {-1, 0}, {7, 1}, {0, 3}, {1, 7}, {0, -1}, {0, INT32_MIN}};
    for (auto [qu, smp] : cases) {
        oracle::Guarded frame(oracle::RandomFrame(system, 53));
        const auto before = frame.Contents();
        std::vector<int16_t> pcm(2 * 1944, 1);
        DV_AudioParam p = EncodeParam(system, qu, smp, 2, 1600);
        const DV_AudioParam record = p;
        EXPECT_EQ(DV_AudioEnc(frame.data(), pcm.data(), &p), 7) << qu << " " << smp;
        EXPECT_EQ(frame.Contents(), before);
        EXPECT_TRUE(SameRecord(p, record));
    }
}

TEST(AudioEnc, AnySystemValueOtherThanZeroIs625) {
    for (int32_t system : {1, 2, -1, 0x7FFFFFFF}) {
        oracle::Guarded frame(144000, 0);
        std::vector<int16_t> pcm(2 * 1944, 100);
        DV_AudioParam p = EncodeParam(system, 0, 0, 2, 1920);
        ASSERT_EQ(DV_AudioEnc(frame.data(), pcm.data(), &p), 0);
        EXPECT_TRUE(frame.GuardsIntact());
        EXPECT_EQ(frame.data()[4326], 0xE0) << system;  // ML 1, 50/60 1, nothing else
        EXPECT_EQ(p.af_size, 24);
        EXPECT_EQ(frame.data()[11 * 12000 + 480 + 6], 0xE0);
        EXPECT_EQ(p.system, system);
    }
}

TEST(AudioEnc, ExtremeSampleCountsWrapAfSizeWithoutOverflow) {
    // Found by fuzzing: samples far below the minimum overflowed samples - minimum.
    for (int32_t samples : {INT32_MIN, INT32_MIN + 5, INT32_MAX}) {
        std::vector<uint8_t> frame(120000);
        std::vector<int16_t> pcm(2 * 1620);
        DV_AudioParam p = EncodeParam(0, 0, 0, 2, samples);
        ASSERT_EQ(DV_AudioEnc(frame.data(), pcm.data(), &p), 0);
        const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(samples) - 1580u);
        EXPECT_EQ(p.af_size, wrapped);
        EXPECT_EQ(frame[4324], 0xC0 | (wrapped & 0x3F));
    }
}

TEST(AudioEnc, TwelveBitOneChannelNeverWritesPastTheChannelBlock) {
    for (int system : {0, 1}) {
        const int capacity = system ? 1296 : 1080;
        for (int32_t samples : {capacity + 1, 4000, INT32_MAX, -4}) {
            oracle::Guarded frame(oracle::RandomFrame(system, 54));
            const auto before = frame.Contents();
            oracle::Guarded pcm(2 * capacity, 0x11);
            DV_AudioParam p = EncodeParam(system, 1, 2, 1, samples);
            ASSERT_EQ(DV_AudioEnc(frame.data(), pcm.pcm(), &p), 0);
            EXPECT_TRUE(frame.GuardsIntact());
            const auto after = frame.Contents();
            for (size_t i = oracle::Geo(system).secondBlock; i < after.size(); ++i) {
                if (oracle::IsAudioData(i)) {
                    ASSERT_EQ(after[i], before[i]) << i;
                }
            }
            const int written = samples < 0 ? 0 : capacity;
            for (int n = 0; n < capacity; ++n) {
                uint16_t c1, c2;
                oracle::GetGroup12(frame.data(), system, 0, n, &c1, &c2);
                if (n < written) {
                    ASSERT_EQ(c1, oracle::Compress12(0x1111)) << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, AudioEnc, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "s525" : "s625"; });

}  // namespace
