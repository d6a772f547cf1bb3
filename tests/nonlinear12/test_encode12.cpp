#include <gtest/gtest.h>

#include <random>

#include "nonlinear12/nonlinear12_code.h"
#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"
#include "support/system_case.h"

namespace {

using namespace tessivox;
using kerneltest::SystemCase;

TEST(CompressNonlinear12, Anchors) {
    const std::pair<int, uint16_t> cases[] = {
        {0, 0x000},      {511, 0x1FF},    {512, 0x200},    {513, 0x200},    {1023, 0x2FF},   {1024, 0x300},
        {32767, 0x7FF},  {-1, 0xFFF},     {-512, 0xE00},   {-513, 0xDFF},   {-514, 0xDFE},   {-515, 0xDFE},
        {-1023, 0xD00},  {-1024, 0xCFF},  {-1025, 0xCFF},  {-2048, 0xBFF},  {-2049, 0xBFF},  {-2046, 0xBFF},
        {-32768, 0x801}, {-32767, 0x801}, {-32578, 0x801}, {-32577, 0x802}, {-32514, 0x802},
    };
    for (auto [x, code] : cases) EXPECT_EQ(CompressNonlinear12(static_cast<int16_t>(x)), code) << x;
}

TEST(CompressNonlinear12, WholeDomain) {
    std::vector<bool> produced(4096);
    uint16_t previousSigned = 0;
    for (int x = -32768; x <= 32767; ++x) {
        const uint16_t code = CompressNonlinear12(static_cast<int16_t>(x));
        ASSERT_EQ(code, oracle::Compress12(static_cast<int16_t>(x))) << x;
        ASSERT_NE(code, 0x800) << x;
        const auto ordered = static_cast<uint16_t>((code + 0x800) & 0xFFF);  // codes in signed order
        ASSERT_GE(ordered, previousSigned) << x;
        previousSigned = ordered;
        produced[code] = true;
        // Small samples come back exactly; small negative ones one higher.
        const int back = ExpandNonlinear12(code);
        if (x >= 0 && x < 512) {
            ASSERT_EQ(back, x);
        }
        if (x >= -512 && x < 0) {
            ASSERT_EQ(back, x + 1);
        }
    }
    for (int code = 0; code < 4096; ++code) EXPECT_EQ(produced[code], code != 0x800) << std::hex << code;
}

TEST(SampleGroup, PackedBytes) {
    const struct {
        int16_t first, second;
        uint8_t bytes[3];
    } cases[] = {{0x1234, -1, {0x52, 0xFF, 0x3F}}, {32767, -32768, {0x7F, 0x80, 0xF1}}};
    for (const auto& c : cases) {
        uint8_t g[3];
        PackSampleGroup(g, CompressNonlinear12(c.first), CompressNonlinear12(c.second));
        EXPECT_EQ(std::vector<uint8_t>(g, g + 3), std::vector<uint8_t>(c.bytes, c.bytes + 3));
    }
}

class Encode12 : public testing::TestWithParam<SystemCase> {};

TEST_P(Encode12, PairFillsEveryGroupOfOneChannelBlock) {
    const auto [system, k] = GetParam();
    for (int block = 0; block < 2; ++block) {
        oracle::Guarded frame(oracle::RandomFrame(system, 41));
        const auto before = frame.Contents();
        oracle::Guarded pcm(4 * k->groups12);
        std::mt19937 rng(42);
        for (int i = 0; i < 2 * k->groups12; ++i) pcm.SetSample(i, static_cast<int16_t>(rng()));
        const auto pcmBefore = pcm.Contents();
        k->encode12Pair(frame.data() + block * k->secondBlock, pcm.pcm(), k->offsets);
        for (int n = 0; n < k->groups12; ++n) {
            uint16_t c1, c2;
            oracle::GetGroup12(frame.data(), system, block, n, &c1, &c2);
            ASSERT_EQ(c1, oracle::Compress12(pcm.Sample(2 * n))) << n;
            ASSERT_EQ(c2, oracle::Compress12(pcm.Sample(2 * n + 1))) << n;
        }
        EXPECT_EQ(oracle::ForeignChange(before, frame.Contents(), system, block), -1);
        EXPECT_TRUE(frame.GuardsIntact());
        EXPECT_EQ(pcm.Contents(), pcmBefore);
    }
}

TEST_P(Encode12, FirstPlaceWritesExactlyCountGroups) {
    const auto [system, k] = GetParam();
    for (int32_t count : {-5, 0, 1, 1053, k->groups12}) {
        oracle::Guarded frame(oracle::RandomFrame(system, 43));
        const auto before = frame.Contents();
        oracle::Guarded pcm(2 * std::max(count, 1));
        for (int i = 0; i < count; ++i) pcm.SetSample(i, static_cast<int16_t>(i * 37 - 20000));
        if (count > 0) pcm.SetSample(0, 0x1234);
        k->encode12First(frame.data(), pcm.pcm(), k->offsets, count);
        for (int n = 0; n < k->groups12; ++n) {
            const size_t at = oracle::Group12Offset(system, n);
            if (n < count) {
                uint16_t c1, c2;
                oracle::GetGroup12(frame.data(), system, 0, n, &c1, &c2);
                ASSERT_EQ(c1, oracle::Compress12(pcm.Sample(n))) << n;
                ASSERT_EQ(c2, 0) << n;
            } else {
                for (int b = 0; b < 3; ++b) ASSERT_EQ(frame.data()[at + b], before[at + b]) << "count " << count << " n " << n;
            }
        }
        if (count > 0) {
            EXPECT_EQ(frame.data()[488], 0x52);
            EXPECT_EQ(frame.data()[489], 0x00);
            EXPECT_EQ(frame.data()[490], 0x30);
        }
        EXPECT_TRUE(frame.GuardsIntact());
        EXPECT_TRUE(pcm.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, Encode12, kerneltest::BothSystems, kerneltest::SystemName);

}  // namespace
