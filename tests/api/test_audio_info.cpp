/*
 * Checks the status DV_AudioInfo returns for a frame and what it leaves in the two records it is
 * given. The tests build a frame from a recipe or a pack row, set both records to sentinel values
 * and make the call, so a field that still holds the sentinel was not written. The expectations
 * fix an order of work: the first source pack fills the first record, the first control pack is
 * checked, and only then is the second half handled. A failure therefore leaves behind whatever
 * was filled before it.
 */
#include <gtest/gtest.h>

#include "api/frames.h"

namespace {

using namespace apitest;

// The second record alone has no value here, because a failure in the first half ends the call
// before the second record is touched.
enum class Filled { Neither, First, Both };

struct InfoCase {
    const char* name;
    FrameRecipe recipe;
    int32_t status;
    Filled filled;  // records written
};

TEST(AudioInfo, StatusesAndWhichRecordsAreFilled) {
    auto recipe = [](int system, uint8_t c1, uint8_t c2) {
        return FrameRecipe{.system = system,
                           .first = Pack(system, 0, 0, 0),
                           .second = Pack(system, 0, 0, 1),
                           .controlFirst = c1,
                           .controlSecond = c2};
    };
    // A missing source pack gives status 2, and the half it belongs to decides what is filled:
    // nothing for the first, the first record for the second.
    FrameRecipe noFirst = recipe(0, 0xA0, 0xA0);
    noFirst.firstPack = false;
    FrameRecipe noSecond = recipe(1, 0xA0, 0xA0);
    noSecond.secondPack = false;
    // 0xF8 passes in 525/60 and 0xE4 in 625/50, and each is refused with 5 in the other system.
    // 0xFF passes only while the other half holds an accepted value, so FF/FF can be refused only
    // once both halves are read, with both records already filled.
    const InfoCase cases[] = {
        {.name = "A0/A0", .recipe = recipe(0, 0xA0, 0xA0), .status = 0, .filled = Filled::Both},
        {.name = "FF/A0", .recipe = recipe(0, 0xFF, 0xA0), .status = 0, .filled = Filled::Both},
        {.name = "A0/FF", .recipe = recipe(1, 0xA0, 0xFF), .status = 0, .filled = Filled::Both},
        {.name = "FF/FF", .recipe = recipe(0, 0xFF, 0xFF), .status = 5, .filled = Filled::Both},
        {.name = "reverse first", .recipe = recipe(0, 0x20, 0xA0), .status = 5, .filled = Filled::First},
        {.name = "slow second", .recipe = recipe(1, 0xA0, 0xB2), .status = 5, .filled = Filled::Both},
        {.name = "SMPTE 525 normal speed", .recipe = recipe(0, 0xF8, 0xF8), .status = 0, .filled = Filled::Both},
        {.name = "SMPTE 625 normal speed", .recipe = recipe(1, 0xE4, 0xE4), .status = 0, .filled = Filled::Both},
        {.name = "SMPTE 625 value in 525", .recipe = recipe(0, 0xE4, 0xA0), .status = 5, .filled = Filled::First},
        {.name = "SMPTE 525 value in 625", .recipe = recipe(1, 0xA0, 0xF8), .status = 5, .filled = Filled::Both},
        {.name = "SMPTE with FF", .recipe = recipe(0, 0xFF, 0xF8), .status = 0, .filled = Filled::Both},
        {.name = "no first source pack", .recipe = noFirst, .status = 2, .filled = Filled::Neither},
        {.name = "no second source pack", .recipe = noSecond, .status = 2, .filled = Filled::First},
    };
    for (const auto& c : cases) {
        auto frame = BuildFrame(c.recipe);
        const auto before = frame;
        DV_AudioParam first = SentinelParam(), second = SentinelParam();
        EXPECT_EQ(DV_AudioInfo(frame.data(), &first, &second), c.status) << c.name;
        // The samples field stands for the whole record here: any value but Sentinel counts as
        // filled.
        EXPECT_EQ(first.samples != Sentinel, c.filled != Filled::Neither) << c.name;
        EXPECT_EQ(second.samples != Sentinel, c.filled == Filled::Both) << c.name;
        EXPECT_EQ(frame, before) << c.name;
    }
}

TEST(AudioInfo, MissingControlPackHeaderIsRefused) {
    FrameRecipe s;
    s.first = Pack(0, 0, 0, 0);
    auto frame = BuildFrame(s);
    // Only the header byte changes, and the status is the 5 of an unaccepted control value, not
    // the 2 of a missing source pack.
    frame[5603] = 0x53;
    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    EXPECT_EQ(DV_AudioInfo(frame.data(), &first, &second), 5);
}

// The expected samples are a base count for the system and smp plus af, with no cap at
// max_samples: 525/60 with smp 1 and af 63 gives 1452 + 63 = 1515, although max_samples is 1489.
// The base row follows system * 3 + smp, so smp 3 in 525/60 lands on row 3, the first of 625/50,
// while smp 7 in 625/50 gives 10 and lies past the end.
TEST(AudioInfo, FieldsAndDerivedCounts) {
    struct Case {
        int system = 0, chn = 0, pa = 0, mode = 0, smp = 0, af = 0, channelsIn = 9;
        int maxSamples, samples, channels;
    } cases[] = {
        {.af = 20, .maxSamples = 1620, .samples = 1600, .channels = 2},
        {.system = 1, .smp = 2, .maxSamples = 1296, .samples = 1264, .channels = 2},
        {.pa = 1, .mode = 7, .smp = 1, .af = 63, .maxSamples = 1489, .samples = 1515, .channels = 1},
        {.system = 1, .chn = 1, .smp = 2, .af = 5, .maxSamples = 1296, .samples = 1269, .channels = 2},
        {.chn = 1, .pa = 1, .mode = 1, .smp = 2, .maxSamples = 1080, .samples = 1053, .channels = 1},
        {.system = 1, .chn = 2, .mode = 2, .maxSamples = 1944, .samples = 1896, .channels = 1},
        // Undecodable AUDIO MODE: channels as the caller left them.
        {.chn = 1, .mode = 5, .smp = 2, .af = 1, .channelsIn = 7, .maxSamples = 1080, .samples = 1054, .channels = 7},
        // SMP 3 in 525/60 reads the 625/50 48 kHz row.
        {.smp = 3, .af = 4, .maxSamples = 1944, .samples = 1900, .channels = 2},
        // Index past the tables: no counts.
        {.system = 1, .smp = 7, .af = 4, .maxSamples = 0, .samples = 0, .channels = 2},
    };
    for (const auto& c : cases) {
        FrameRecipe s;
        s.system = c.system;
        s.first = Pack(c.system, c.chn, c.pa, c.mode, c.smp, c.af);
        s.second = s.first;
        auto frame = BuildFrame(s);
        DV_AudioParam first = SentinelParam(), second = SentinelParam();
        // The default of 9 is never an expected channel count, so a row that decodes must
        // overwrite it. In the undecodable row the caller's 7 stays and also enters the byte
        // count: 7 * 1054 * 2 = 14756.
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
            // These fields and the reserved ones are not DV_AudioInfo's to write, so the caller's
            // values must survive a successful call.
            EXPECT_EQ(p->second_block, Sentinel);
            EXPECT_EQ(p->second_channel, Sentinel);
            for (int32_t r : p->reserved) EXPECT_EQ(r, Sentinel);
        }
    }
}

TEST(SourcePackBits, AudioInfoReadsEachIntoItsFieldInBothRecords) {
    for (const PackRow& row : PackRows) {
        SCOPED_TRACE(row.name);
        const auto frame = PackRowFrame(row);
        DV_AudioParam first = SentinelParam(), second = SentinelParam();
        ASSERT_EQ(DV_AudioInfo(frame.data(), &first, &second), 0);
        // The expected record also starts from the sentinel, so the comparison catches a stray
        // write as well as a wrong field.
        const DV_AudioParam want = PackRowRecord(row, SentinelParam());
        EXPECT_EQ(RecordDiff(first, want), "");
        EXPECT_EQ(RecordDiff(second, want), "");
    }
}

// The second pack is found at its 525/60 place, yet its counts come from the 625/50 row it names:
// 1896 + 20 = 1916, where 525/60 would give 1580 + 20 = 1600.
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
    // The byte count is derived before the control pack is checked: 2 channels * 1600 samples * 2
    // bytes = 6400.
    EXPECT_EQ(first.bytes, 6400);
    EXPECT_TRUE(SameRecord(second, untouched));
}

}  // namespace
