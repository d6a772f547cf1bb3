#include <gtest/gtest.h>

#include <vector>

#include "conceal/conceal.h"
#include "oracle/guarded.h"

namespace {

using namespace tessivox;
constexpr int16_t X = INT16_MIN;  // the 16-bit invalid code
constexpr int16_t X12 = -32704;   // 0x8040, the expanded 12-bit invalid code

std::vector<int16_t> RunConceal(bool stereo, std::vector<int16_t> samples, int32_t count, uint32_t code,
                                bool* guardsIntact = nullptr) {
    oracle::Guarded buf(2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) buf.SetSample(i, samples[i]);
    (stereo ? Conceal::Stereo : Conceal::Mono)(buf.pcm(), count, code);
    if (guardsIntact) *guardsIntact = buf.GuardsIntact();
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = buf.Sample(i);
    return samples;
}

struct Case {
    const char* name;
    bool stereo;
    std::vector<int16_t> in;
    int32_t count;
    uint32_t code;
    std::vector<int16_t> out;
};

TEST(Conceal, Cases) {
    const Case cases[] = {
        {"mono runs take the last good sample", false, {X, X, 5, X, X, 7}, 6, InvalidCode16Pair, {0, 0, 5, 5, 5, 7}},
        {"stereo channels hold separately", true, {X, 3, 4, X, X, X, 9, X}, 4, InvalidCode16Pair, {0, 3, 4, 3, 4, 3, 9, 3}},
        {"12-bit code leaves 0x8000 alone", false, {1, X, X12, 2}, 4, InvalidCode12Pair, {1, X, X, 2}},
        {"16-bit code leaves 0x8040 alone", false, {1, X12, X}, 3, InvalidCode16Pair, {1, X12, X12}},
        {"last sample concealed", false, {1, 2, 3, 4, X}, 5, InvalidCode16Pair, {1, 2, 3, 4, 4}},
        {"count 0 changes nothing", false, {X, X}, 0, InvalidCode16Pair, {X, X}},
        {"negative count changes nothing", true, {X, X}, -3, InvalidCode16Pair, {X, X}},
        {"nothing past the count", false, {X, 6, X, X}, 2, InvalidCode16Pair, {0, 6, X, X}},
        {"stereo odd count", true, {7, X, X, 1, X, X}, 3, InvalidCode16Pair, {7, 0, 7, 1, 7, 1}},
    };
    for (const auto& c : cases) {
        bool guards = false;
        EXPECT_EQ(RunConceal(c.stereo, c.in, c.count, c.code, &guards), c.out) << c.name;
        EXPECT_TRUE(guards) << c.name;
    }
}

TEST(Conceal, ShortCountsProcessExactlyThatMany) {
    for (int32_t count = 1; count <= 7; ++count) {
        std::vector<int16_t> mono(8, X);
        auto out = RunConceal(false, mono, count, InvalidCode16Pair);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i < count ? 0 : X) << count << " " << i;
    }
    for (int32_t count = 1; count <= 3; ++count) {
        std::vector<int16_t> stereo(8, X);
        auto out = RunConceal(true, stereo, count, InvalidCode16Pair);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i < 2 * count ? 0 : X) << count << " " << i;
    }
}

TEST(Conceal, CountBelowConvertedLeavesTheTail) {
    std::vector<int16_t> pcm(1620, 3);
    for (int i = 1600; i < 1620; ++i) pcm[i] = X;
    auto out = RunConceal(false, pcm, 1600, InvalidCode16Pair);
    for (int i = 1600; i < 1620; ++i) EXPECT_EQ(out[i], X);
}

}  // namespace
