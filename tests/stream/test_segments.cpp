// Nominal frame lengths, drift, and what invalid samples become.
#include <gtest/gtest.h>

#include <numeric>

#include "conceal/conceal.h"
#include "stream/analysis/census.h"
#include "stream/analysis/error_samples.h"
#include "stream/analysis/segmenter.h"

namespace {

using namespace tessivox::stream;

TEST(NominalSamples, LockedCyclesOfEvenCounts) {
    struct Case {
        int system, rate;
        std::vector<int> first;
        int64_t frames, total;
    } cases[] = {
        {0, 48000, {1600, 1602, 1602, 1602, 1602, 1600}, 5, 8008},
        {0, 44100, {1470, 1472, 1472, 1470, 1472}, 30, 44144},
        {0, 32000, {1066, 1068, 1068, 1068, 1068, 1068, 1068, 1066, 1068}, 15, 16016},
        {1, 48000, {1920, 1920}, 25, 48000},
        {1, 32000, {1280}, 25, 32000},
        {1, 44100, {1764}, 25, 44100},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < c.first.size(); ++k) {
            EXPECT_EQ(NominalSamples(c.system, c.rate, static_cast<int64_t>(k)), c.first[k])
                << c.system << " " << c.rate << " frame " << k;
        }
        int64_t sum = 0;
        for (int64_t k = 0; k < c.frames; ++k) sum += NominalSamples(c.system, c.rate, k);
        EXPECT_EQ(sum, c.total) << c.system << " " << c.rate;
        EXPECT_EQ(ExpectedSamples(c.system, c.rate, c.frames), c.total) << c.system << " " << c.rate;
    }
}

constexpr int16_t X = Invalid16;

TEST(ErrorModes, WhatInvalidSamplesBecome) {
    // Two channels: the first with an inner run and a leading code, the second clean.
    const std::vector<int16_t> in = {X, 5, 100, 6, X, 7, X, 8, 400, 9, X, 10};
    struct Case {
        ErrorMode mode;
        std::vector<int16_t> out;
    } cases[] = {
        {ErrorMode::Keep, in},
        {ErrorMode::Zero, {0, 5, 100, 6, 0, 7, 0, 8, 400, 9, 0, 10}},
        {ErrorMode::Hold, {0, 5, 100, 6, 100, 7, 100, 8, 400, 9, 400, 10}},
        {ErrorMode::Interpolate, {100, 5, 100, 6, 200, 7, 300, 8, 400, 9, 400, 10}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> pcm = in;
        ApplyErrorMode(c.mode, pcm.data(), 6, 2, X);
        EXPECT_EQ(pcm, c.out) << ErrorModeName(c.mode);
    }
}

TEST(ErrorModes, HoldIsTheLibrarysConcealment) {
    std::vector<int16_t> pcm(2 * 1620);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % 7 == 0 || (i / 2) % 45 < 3 ? X : static_cast<int16_t>(i * 31);
    std::vector<int16_t> library = pcm;
    tessivox::Conceal::Stereo(library.data(), 1620, tessivox::InvalidCode16Pair);
    ApplyErrorMode(ErrorMode::Hold, pcm.data(), 1620, 2, X);
    EXPECT_EQ(pcm, library);
    const auto counts = CountInvalid(library.data(), 1620, 2, X);
    EXPECT_EQ(counts, (std::vector<int>{0, 0}));
}

TEST(ErrorModes, ParsesTheNames) {
    ErrorMode m;
    for (const char* name : {"hold", "zero", "keep", "interpolate"}) {
        ASSERT_TRUE(ParseErrorMode(name, &m));
        EXPECT_STREQ(ErrorModeName(m), name);
    }
    EXPECT_FALSE(ParseErrorMode("conceal", &m));
}

}  // namespace
