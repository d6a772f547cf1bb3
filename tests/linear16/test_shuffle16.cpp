#include <gtest/gtest.h>

#include <random>

#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"
#include "support/system_case.h"

namespace {

using namespace tessivox;
using kerneltest::SystemCase;

oracle::Guarded RandomPcm(size_t samples, uint32_t seed) {
    oracle::Guarded pcm(2 * samples);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < samples; ++i) pcm.SetSample(i, static_cast<int16_t>(rng()));
    pcm.SetSample(3, INT16_MIN);
    pcm.SetSample(samples - 1, INT16_MIN);
    return pcm;
}

int16_t Stored(int16_t v) { return v == INT16_MIN ? -32767 : v; }

class Shuffle16 : public testing::TestWithParam<SystemCase> {};

TEST_P(Shuffle16, MonoFillsOneChannelBlockByTheShuffle) {
    const auto [system, k] = GetParam();
    for (int block = 0; block < 2; ++block) {
        oracle::Guarded frame(oracle::RandomFrame(system, 31));
        const auto before = frame.Contents();
        auto pcm = RandomPcm(k->samples16, 32);
        const auto pcmBefore = pcm.Contents();
        k->shuffleMono16(frame.data() + block * k->secondBlock, pcm.pcm(), k->offsets);
        for (int n = 0; n < k->samples16; ++n) {
            ASSERT_EQ(oracle::GetSample16(frame.data(), system, block, n), Stored(pcm.Sample(n))) << n;
        }
        EXPECT_EQ(oracle::ForeignChange(before, frame.Contents(), system, block), -1);
        EXPECT_TRUE(frame.GuardsIntact());
        EXPECT_EQ(pcm.Contents(), pcmBefore);
        EXPECT_TRUE(pcm.GuardsIntact());
    }
}

TEST_P(Shuffle16, StereoRoundTripsThroughTheDeshuffle) {
    const auto [system, k] = GetParam();
    oracle::Guarded frame(oracle::RandomFrame(system, 33));
    const auto before = frame.Contents();
    auto pcm = RandomPcm(2 * k->samples16, 34);
    k->shuffleStereo16(frame.data(), pcm.pcm(), k->offsets, k->secondBlock);
    oracle::Guarded back(4 * k->samples16);
    k->deshuffleStereo16(frame.data(), back.pcm(), k->offsets, k->secondBlock);
    for (int i = 0; i < 2 * k->samples16; ++i) ASSERT_EQ(back.Sample(i), Stored(pcm.Sample(i))) << i;
    EXPECT_EQ(oracle::ForeignChange(before, frame.Contents(), system, -1), -1);
    EXPECT_TRUE(frame.GuardsIntact());
}

TEST_P(Shuffle16, ByteOrderAndTheInvalidCode) {
    const auto [system, k] = GetParam();
    const std::pair<int16_t, std::array<uint8_t, 2>> cases[] = {
        {INT16_MIN, {0x80, 0x01}}, {-32767, {0x80, 0x01}}, {32767, {0x7F, 0xFF}},
        {-1, {0xFF, 0xFF}},        {0, {0x00, 0x00}},      {0x1234, {0x12, 0x34}},
    };
    for (auto [value, bytes] : cases) {
        std::vector<uint8_t> frame(oracle::Geo(system).frameBytes);
        oracle::Guarded pcm(2 * k->samples16);
        for (int n = 0; n < k->samples16; ++n) pcm.SetSample(n, value);
        k->shuffleMono16(frame.data(), pcm.pcm(), k->offsets);
        for (int n = 0; n < k->samples16; ++n) {
            const uint8_t* p = frame.data() + oracle::Sample16Offset(system, n);
            ASSERT_EQ(p[0], bytes[0]) << value;
            ASSERT_EQ(p[1], bytes[1]) << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, Shuffle16, kerneltest::BothSystems, kerneltest::SystemName);

}  // namespace
