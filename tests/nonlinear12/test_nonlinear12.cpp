#include <gtest/gtest.h>

#include "nonlinear12/decode12.h"
#include "nonlinear12/nonlinear12_code.h"
#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"
#include "support/system_case.h"

namespace {

using namespace tessivox;
using kerneltest::SystemCase;

TEST(ExpandNonlinear12, Anchors) {
    const std::pair<uint16_t, int> cases[] = {
        {0x000, 0},      {0xFFF, 0},      {0xFFE, -1},     {0x0FF, 255},    {0x100, 256},    {0x1FF, 511},
        {0x200, 512},    {0x201, 514},    {0x2FF, 1022},   {0x300, 1024},   {0x7FE, 32640},  {0x7FF, 32704},
        {0x800, -32704}, {0x801, -32640}, {0x8FF, -16384}, {0x900, -16352}, {0xDFF, -512},   {0xE00, -511},
        {0xEFF, -256},   {0xF00, -255},
    };
    for (auto [code, sample] : cases) EXPECT_EQ(ExpandNonlinear12(code), sample) << std::hex << code;
}

TEST(ExpandNonlinear12, WholeDomainMatchesSegmentTableAndIsMonotonic) {
    int previous = INT32_MIN;
    for (int i = 0; i < 4096; ++i) {
        const auto code = static_cast<uint16_t>((i + 0x800) & 0xFFF);  // signed order: 0x800 .. 0x7FF
        const int v = ExpandNonlinear12(code);
        ASSERT_EQ(v, oracle::Expand12(code)) << std::hex << code;
        ASSERT_TRUE(v > previous || (code == 0x000 && v == previous)) << std::hex << code;
        ASSERT_TRUE(code == InvalidCode12 || v != -32704) << "only 0x800 expands to 0x8040";
        previous = v;
    }
}

TEST(SampleGroup, UnpacksBothPlacesAndPacksBack) {
    const uint8_t a[3] = {0x12, 0x34, 0x56};
    const uint8_t b[3] = {0x80, 0x7F, 0x0F};
    EXPECT_EQ(UnpackSampleGroup(a).first, 0x125);
    EXPECT_EQ(UnpackSampleGroup(a).second, 0x346);
    EXPECT_EQ(UnpackSampleGroup(b).first, 0x800);
    EXPECT_EQ(UnpackSampleGroup(b).second, 0x7FF);
    uint8_t g[3];
    PackSampleGroup(g, 0x125, 0x346);
    EXPECT_EQ(std::vector<uint8_t>(g, g + 3), std::vector<uint8_t>(a, a + 3));
}

class Decode12 : public testing::TestWithParam<SystemCase> {};

TEST_P(Decode12, AllDecodersFollowTheGroupShuffle) {
    const auto [system, k] = GetParam();
    const auto frame = oracle::RandomFrame(system, 21);
    const auto before = frame;
    for (int block = 0; block < 2; ++block) {
        const uint8_t* start = frame.data() + block * k->secondBlock;
        oracle::Guarded pair(4 * k->groups12), first(2 * k->groups12), second(2 * k->groups12);
        k->decode12Pair(start, pair.pcm());
        k->decode12First(start, first.pcm());
        k->decode12Second(start, second.pcm());
        for (int n = 0; n < k->groups12; ++n) {
            uint16_t c1, c2;
            oracle::GetGroup12(frame.data(), system, block, n, &c1, &c2);
            ASSERT_EQ(pair.Sample(2 * n), oracle::Expand12(c1)) << n;
            ASSERT_EQ(pair.Sample(2 * n + 1), oracle::Expand12(c2)) << n;
            ASSERT_EQ(first.Sample(n), pair.Sample(2 * n));
            ASSERT_EQ(second.Sample(n), pair.Sample(2 * n + 1));
        }
        EXPECT_TRUE(pair.GuardsIntact() && first.GuardsIntact() && second.GuardsIntact());
    }
    EXPECT_EQ(frame, before);
}

TEST_P(Decode12, InvalidAndFullScaleCodes) {
    const auto [system, k] = GetParam();
    std::vector<uint8_t> frame(oracle::Geo(system).frameBytes, 0);
    for (int n = 0; n < k->groups12; ++n) oracle::PutGroup12(frame.data(), system, 0, n, 0x800, 0x7FF);
    oracle::Guarded pair(4 * k->groups12);
    k->decode12Pair(frame.data(), pair.pcm());
    for (int n = 0; n < k->groups12; ++n) {
        ASSERT_EQ(pair.Sample(2 * n), -32704);
        ASSERT_EQ(pair.Sample(2 * n + 1), 32704);
    }
}

// One invalid code in one place of an otherwise clean channel block: each
// Scan decoder reports it exactly when its group lies below the count and the
// decoder reads that place, and decodes as the plain decoder does.
TEST_P(Decode12, ScanFindsAnInvalidCodeOnlyInItsPlaceAndBelowTheCount) {
    const auto [system, k] = GetParam();
    using Scan = bool (*)(const uint8_t*, int16_t*, int32_t);
    const Scan scans[3] = {system == 0 ? tessivox::Decode12<System525>::ScanPair : tessivox::Decode12<System625>::ScanPair,
                           system == 0 ? tessivox::Decode12<System525>::ScanFirst : tessivox::Decode12<System625>::ScanFirst,
                           system == 0 ? tessivox::Decode12<System525>::ScanSecond : tessivox::Decode12<System625>::ScanSecond};
    const decltype(k->decode12Pair) plain[3] = {k->decode12Pair, k->decode12First, k->decode12Second};
    const int32_t groups = k->groups12, p = groups / 24;
    auto clean = oracle::RandomFrame(system, 33);
    for (int n = 0; n < groups; ++n) {
        const auto code = [&](int i) { return static_cast<uint16_t>(i % 4096 == 0x800 ? 0 : i % 4096); };
        oracle::PutGroup12(clean.data(), system, 1, n, code(7 * n), code(7 * n + 3));
    }
    oracle::Guarded cleanPcm(4 * groups);
    EXPECT_FALSE(scans[0](clean.data() + k->secondBlock, cleanPcm.pcm(), groups)) << "clean";
    for (int32_t at : {0, p, 23 * p - 1, 23 * p, 23 * p + 1, groups - 1}) {
        for (int place = 0; place < 2; ++place) {
            auto frame = clean;
            uint16_t c1, c2;
            oracle::GetGroup12(frame.data(), system, 1, at, &c1, &c2);
            oracle::PutGroup12(frame.data(), system, 1, at, place == 0 ? 0x800 : c1, place == 1 ? 0x800 : c2);
            for (int32_t count : {-1, 0, at, at + 1, groups, groups + 9}) {
                for (int d = 0; d < 3; ++d) {
                    const size_t samples = (d == 0 ? 2 : 1) * static_cast<size_t>(groups);
                    oracle::Guarded scanned(2 * samples), decoded(2 * samples);
                    const bool reads = d == 0 || d == place + 1;
                    const bool expected = reads && at < count;
                    EXPECT_EQ(scans[d](frame.data() + k->secondBlock, scanned.pcm(), count), expected)
                        << "decoder " << d << ", group " << at << ", place " << place << ", count " << count;
                    plain[d](frame.data() + k->secondBlock, decoded.pcm());
                    ASSERT_EQ(scanned.Contents(), decoded.Contents()) << "decoder " << d;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, Decode12, kerneltest::BothSystems, kerneltest::SystemName);

}  // namespace
