#include <gtest/gtest.h>

#include "api/frames.h"

namespace {

using namespace apitest;

struct InfoCase {
    const char* name;
    FrameRecipe recipe;
    int32_t status;
    bool firstFilled, secondFilled;
};

TEST(AudioInfo, StatusesAndWhichRecordsAreFilled) {
    auto recipe = [](int system, uint8_t c1, uint8_t c2) {
        FrameRecipe s;
        s.system = system;
        s.first = Pack(system, 0, 0, 0);
        s.second = Pack(system, 0, 0, 1);
        s.controlFirst = c1;
        s.controlSecond = c2;
        return s;
    };
    FrameRecipe noFirst = recipe(0, 0xA0, 0xA0);
    noFirst.firstPack = false;
    FrameRecipe noSecond = recipe(1, 0xA0, 0xA0);
    noSecond.secondPack = false;
    const InfoCase cases[] = {
        {"A0/A0", recipe(0, 0xA0, 0xA0), 0, true, true},
        {"FF/A0", recipe(0, 0xFF, 0xA0), 0, true, true},
        {"A0/FF", recipe(1, 0xA0, 0xFF), 0, true, true},
        {"FF/FF", recipe(0, 0xFF, 0xFF), 5, true, true},
        {"reverse first", recipe(0, 0x20, 0xA0), 5, true, false},
        {"slow second", recipe(1, 0xA0, 0xB2), 5, true, true},
        {"SMPTE 525 normal speed", recipe(0, 0xF8, 0xF8), 0, true, true},
        {"SMPTE 625 normal speed", recipe(1, 0xE4, 0xE4), 0, true, true},
        {"SMPTE 625 value in 525", recipe(0, 0xE4, 0xA0), 5, true, false},
        {"SMPTE 525 value in 625", recipe(1, 0xA0, 0xF8), 5, true, true},
        {"SMPTE with FF", recipe(0, 0xFF, 0xF8), 0, true, true},
        {"no first source pack", noFirst, 2, false, false},
        {"no second source pack", noSecond, 2, true, false},
    };
    for (const auto& c : cases) {
        auto frame = BuildFrame(c.recipe);
        const auto before = frame;
        DV_AudioParam first = SentinelParam(), second = SentinelParam();
        EXPECT_EQ(DV_AudioInfo(frame.data(), &first, &second), c.status) << c.name;
        EXPECT_EQ(first.samples != Sentinel, c.firstFilled) << c.name;
        EXPECT_EQ(second.samples != Sentinel, c.secondFilled) << c.name;
        EXPECT_EQ(frame, before) << c.name;
    }
}

TEST(AudioInfo, MissingControlPackHeaderIsRefused) {
    FrameRecipe s;
    s.first = Pack(0, 0, 0, 0);
    auto frame = BuildFrame(s);
    frame[5603] = 0x53;
    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    EXPECT_EQ(DV_AudioInfo(frame.data(), &first, &second), 5);
}

TEST(AudioInfo, FieldsAndDerivedCounts) {
    struct Case {
        int system, chn, pa, mode, smp, af, channelsIn;
        int maxSamples, samples, channels;
    } cases[] = {
        {0, 0, 0, 0, 0, 20, 9, 1620, 1600, 2},  {1, 0, 0, 0, 2, 0, 9, 1296, 1264, 2},
        {0, 0, 1, 7, 1, 63, 9, 1489, 1515, 1},  {1, 1, 0, 0, 2, 5, 9, 1296, 1269, 2},
        {0, 1, 1, 1, 2, 0, 9, 1080, 1053, 1},   {1, 2, 0, 2, 0, 0, 9, 1944, 1896, 1},
        {0, 1, 0, 5, 2, 1, 7, 1080, 1054, 7},   // undecodable AUDIO MODE: channels as the caller left them
        {0, 0, 0, 0, 3, 4, 9, 1944, 1900, 2},   // SMP 3 in 525/60 reads the 625/50 48 kHz row
        {1, 0, 0, 0, 7, 4, 9, 0, 0, 2},         // index past the tables: no counts
    };
    for (const auto& c : cases) {
        FrameRecipe s;
        s.system = c.system;
        s.first = Pack(c.system, c.chn, c.pa, c.mode, c.smp, c.af);
        s.second = s.first;
        auto frame = BuildFrame(s);
        DV_AudioParam first = SentinelParam(), second = SentinelParam();
        first.channels = c.channelsIn;
        second.channels = c.channelsIn;
        ASSERT_EQ(DV_AudioInfo(frame.data(), &first, &second), 0);
        for (const DV_AudioParam* p : {&first, &second}) {
            EXPECT_EQ(p->max_samples, c.maxSamples);
            EXPECT_EQ(p->samples, c.samples);
            EXPECT_EQ(p->channels, c.channels);
            EXPECT_EQ(p->bytes, c.channels * c.samples * 2);
            EXPECT_EQ(p->system, c.system);
            EXPECT_EQ(p->af_size, c.af);
            EXPECT_EQ(p->smp, c.smp);
            EXPECT_EQ(p->chn, c.chn);
            EXPECT_EQ(p->lf, 1);
            EXPECT_EQ(p->stype, 3);
            EXPECT_EQ(p->ml, 1);
            EXPECT_EQ(p->tc, 1);
            EXPECT_EQ(p->ef, 1);
            EXPECT_EQ(p->sm, 1);
            EXPECT_EQ(p->second_block, Sentinel);
            EXPECT_EQ(p->second_channel, Sentinel);
            for (int32_t r : p->reserved) EXPECT_EQ(r, Sentinel);
        }
    }
}

TEST(AudioInfo, SecondPackLocatedByFirstSystemButCountedByItsOwn) {
    FrameRecipe s;
    s.system = 0;
    s.first = Pack(0, 0, 0, 0, 0, 20);
    s.second = Pack(1, 0, 0, 1, 0, 20);  // names 625/50 inside a 525/60 frame
    auto frame = BuildFrame(s);
    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    ASSERT_EQ(DV_AudioInfo(frame.data(), &first, &second), 0);
    EXPECT_EQ(second.system, 1);
    EXPECT_EQ(second.samples, 1916);
    EXPECT_EQ(second.max_samples, 1944);
}

TEST(AudioInfo, FirstPackFieldsStayWhenItsControlPackFails) {
    FrameRecipe s;
    s.first = Pack(0, 0, 0, 0, 0, 20);
    s.controlFirst = 0x20;
    auto frame = BuildFrame(s);
    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    const DV_AudioParam untouched = second;
    ASSERT_EQ(DV_AudioInfo(frame.data(), &first, &second), 5);
    EXPECT_EQ(first.bytes, 6400);
    EXPECT_TRUE(SameRecord(second, untouched));
}

}  // namespace
