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
    int32_t channelsBack;   // channels DV_AudioInfo and DV_AudioDec report
    int16_t (*through)(int16_t);
    bool onlyFrameSamples = false;  // positions past the sample count keep the frame's bytes
};

const EncCase EncCases[] = {
    {.qu = 0, .channels = 2, .layout = oracle::Layout::Stereo16, .channelsBack = 2, .through = Through16},
    {.qu = 0, .channels = 1, .layout = oracle::Layout::Mono16, .channelsBack = 1, .through = Through16},
    {.qu = 0, .channels = 5, .layout = oracle::Layout::Mono16, .channelsBack = 1, .through = Through16},
    {.qu = 1, .channels = 2, .layout = oracle::Layout::Pair12, .channelsBack = 2, .through = Through12},
    {.qu = 1,
     .channels = 1,
     .layout = oracle::Layout::First12,
     .channelsBack = 1,
     .through = Through12,
     .onlyFrameSamples = true},
};

class AudioEnc : public testing::TestWithParam<int> {};

TEST_P(AudioEnc, RoundTripsThroughInfoAndDec) {
    const int system = GetParam();
    for (const auto& c : EncCases) {
        for (int smp : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "qu " << c.qu << " channels " << c.channels << " smp " << smp);
            const int samples = oracle::MinSamples[system][smp] + 17;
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
            EXPECT_EQ(first.channels, c.channelsBack);
            EXPECT_EQ(first.ef, 1);
            EXPECT_EQ(second.samples, samples);

            DV_AudioParam d = SentinelParam();
            d.second_block = 0;
            d.second_channel = 0;
            oracle::Guarded out(oracle::PcmBytesOf(system, c.layout));
            ASSERT_EQ(DV_AudioDec(frame.data(), out.pcm(), &d), 0);
            EXPECT_EQ(d.channels, c.channelsBack);
            const int compared = c.onlyFrameSamples ? std::min(samples, pcmSamples) : pcmSamples;
            for (int i = 0; i < compared; ++i) ASSERT_EQ(out.Sample(i), c.through(pcm.Sample(i))) << i;
        }
    }
}

TEST_P(AudioEnc, PackBytesForEachArrangement) {
    const int system = GetParam();
    const int sequences = system ? 12 : 10;
    struct Case {
        int32_t qu, channels, smp, samples;
        int32_t afSize;
        uint8_t pc1, pc2First, pc2Second, pc4;
        int chn, pa, mode;  // left in the record: the second channel block's
    };
    const int* minimum = oracle::MinSamples[system];
    // Asked for 44.1 kHz with the 48 kHz minimum: AF_SIZE above 63, PC1 its low six bits.
    const int32_t over = minimum[0] - minimum[1];
    const Case cases[] = {
        {.qu = 0, .channels = 2, .smp = 0, .samples = minimum[0] + 20, .afSize = 20,
         .pc1 = 0xD4, .pc2First = 0x00, .pc2Second = 0x01, .pc4 = 0xC0, .chn = 0, .pa = 0, .mode = 1},
        {.qu = 0, .channels = 1, .smp = 0, .samples = minimum[0] + 20, .afSize = 20,
         .pc1 = 0xD4, .pc2First = 0x12, .pc2Second = 0x1F, .pc4 = 0xC0, .chn = 0, .pa = 1, .mode = 15},
        {.qu = 1, .channels = 2, .smp = 2, .samples = minimum[2] + 7, .afSize = 7,
         .pc1 = 0xC7, .pc2First = 0x30, .pc2Second = 0x3F, .pc4 = 0xD1, .chn = 1, .pa = 1, .mode = 15},
        {.qu = 1, .channels = 1, .smp = 2, .samples = minimum[2] + 7, .afSize = 7,
         .pc1 = 0xC7, .pc2First = 0x31, .pc2Second = 0x3F, .pc4 = 0xD1, .chn = 1, .pa = 1, .mode = 15},
        {.qu = 0, .channels = 2, .smp = 0, .samples = minimum[0] - 1, .afSize = -1,
         .pc1 = 0xFF, .pc2First = 0x00, .pc2Second = 0x01, .pc4 = 0xC0, .chn = 0, .pa = 0, .mode = 1},
        {.qu = 0, .channels = 2, .smp = 1, .samples = minimum[0], .afSize = over,
         .pc1 = static_cast<uint8_t>(0xC0 | (over & 0x3F)), .pc2First = 0x00, .pc2Second = 0x01, .pc4 = 0xC8,
         .chn = 0, .pa = 0, .mode = 1},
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
        EXPECT_EQ(p.af_size, c.afSize);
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
        const uint32_t minimum = oracle::MinSamples[0][0];
        const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(samples) - minimum);
        EXPECT_EQ(p.af_size, wrapped);
        EXPECT_EQ(frame[4324], 0xC0 | (wrapped & 0x3F));
    }
}

TEST(AudioEnc, TwelveBitOneChannelNeverWritesPastTheChannelBlock) {
    for (int system : {0, 1}) {
        const int capacity = system ? 1296 : 1080;
        struct Case {
            int32_t samples;
            int written;  // sample groups whose first place holds the PCM
        };
        const Case cases[] = {{.samples = capacity + 1, .written = capacity},
                              {.samples = 4000, .written = capacity},
                              {.samples = INT32_MAX, .written = capacity},
                              {.samples = -4, .written = 0}};
        for (const auto [samples, written] : cases) {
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
            for (int n = 0; n < written; ++n) {
                uint16_t c1, c2;
                oracle::GetGroup12(frame.data(), system, 0, n, &c1, &c2);
                ASSERT_EQ(c1, oracle::Compress12(0x1111)) << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, AudioEnc, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "s525" : "s625"; });

}  // namespace
