// The tape's timeline: timecode gaps and backs, recording starts, frames the
// file lacks (with and without --fill-gaps), the span of a segment's timecode,
// the BWF time reference, and interpolation across frame boundaries.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dv_fixture.h"
#include "stream/analysis/census.h"
#include "stream/analysis/error_samples.h"
#include "stream/analysis/sample_interpolator.h"
#include "stream/analysis/timeline_events.h"
#include "stream_run.h"
#include "timeline_fixture.h"

namespace {

using namespace fixture;
using namespace tessivox::stream;

Timecode Tc(int h, int m, int s, int f, bool df = false) { return {true, h, m, s, f, df}; }

struct Mark {
    Mark(Timecode t, std::string d = "", std::string h = "", int rec = 1)
        : tc(t), date(std::move(d)), time(std::move(h)), recSt(rec) {}
    Timecode tc;
    std::string date, time;
    int recSt;
};

// A recording date and time from their texts ("" for none).
Recorded Rec(const std::string& date, const std::string& time) {
    Recorded r;
    r.hasDate = std::sscanf(date.c_str(), "%d-%d-%d", &r.year, &r.month, &r.day) == 3;
    r.hasTime = std::sscanf(time.c_str(), "%d:%d:%d", &r.hours, &r.minutes, &r.seconds) == 3;
    return r;
}

struct WantEvent {
    int64_t frame;
    EventKind kind;
    int64_t missing;
};

struct DetectorCase {
    const char* name;
    int system;
    std::vector<Mark> marks;
    std::vector<WantEvent> events;
    int64_t span;  // the sum of the timecode advances
};

const DetectorCase DetectorCases[] = {
    {"continuous", 1, {{Tc(0, 0, 2, 8)}, {Tc(0, 0, 2, 9)}, {Tc(0, 0, 2, 10)}}, {}, 3},
    {"skips_one_label",
     1,
     {{Tc(0, 0, 2, 8)}, {Tc(0, 0, 2, 9)}, {Tc(0, 0, 2, 11)}, {Tc(0, 0, 2, 12)}},
     {{2, EventKind::TimecodeGap, 1}},
     5},
    {"skips_two", 1, {{Tc(0, 0, 0, 10)}, {Tc(0, 0, 0, 13)}}, {{1, EventKind::TimecodeGap, 2}}, 4},
    {"repeats", 1, {{Tc(0, 0, 0, 10)}, {Tc(0, 0, 0, 10)}, {Tc(0, 0, 0, 11)}}, {{1, EventKind::TimecodeBack, 0}}, 3},
    {"goes_back", 1, {{Tc(0, 0, 5, 0)}, {Tc(0, 0, 4, 20)}}, {{1, EventKind::TimecodeBack, 0}}, 2},
    {"wraps_at_midnight", 1, {{Tc(23, 59, 59, 24)}, {Tc(0, 0, 0, 0)}}, {}, 2},
    {"frame_without_timecode", 1, {{Tc(0, 0, 0, 4)}, {Timecode{}}, {Tc(0, 0, 0, 6)}}, {}, 3},
    {"drop_frame_minute", 0, {{Tc(0, 0, 59, 29, true)}, {Tc(0, 1, 0, 2, true)}}, {}, 2},
    {"drop_frame_tenth_minute_keeps_its_labels",
     0,
     {{Tc(0, 9, 59, 29, true)}, {Tc(0, 10, 0, 2, true)}},
     {{1, EventKind::TimecodeGap, 2}},
     4},
    {"non_drop_minute", 0, {{Tc(0, 0, 59, 29)}, {Tc(0, 1, 0, 2)}}, {{1, EventKind::TimecodeGap, 2}}, 4},
    {"rec_start_held_three_frames",
     1,
     {{Tc(0, 0, 0, 0), "", "", 1}, {Tc(0, 0, 0, 1), "", "", 0}, {Tc(0, 0, 0, 2), "", "", 0}, {Tc(0, 0, 0, 3), "", "", 0}},
     {{1, EventKind::RecordingStart, 0}},
     4},
    {"timecode_reset_at_a_new_recording",
     1,
     {{Tc(1, 2, 3, 4), "2026-01-01", "10:00:00"}, {Tc(0, 0, 0, 0), "2026-01-02", "09:00:00"}, {Tc(0, 0, 0, 1)}},
     {{1, EventKind::RecordingStart, 0}},
     3},
    {"recorded_time_advances_with_the_tape",
     1,
     {{Tc(0, 0, 0, 24), "2026-01-01", "10:00:00"}, {Tc(0, 0, 1, 0), "2026-01-01", "10:00:01"}},
     {},
     2},
    {"recorded_time_goes_back",
     1,
     {{Tc(0, 0, 0, 1), "2026-01-01", "10:00:05"}, {Tc(0, 0, 0, 2), "2026-01-01", "10:00:03"}},
     {{1, EventKind::RecordingStart, 0}},
     2},
};

class Detector : public testing::TestWithParam<DetectorCase> {};

TEST_P(Detector, EventsInStreamOrder) {
    const DetectorCase& c = GetParam();
    TimelineDetector d;
    std::vector<TimelineEvent> events;
    int64_t span = 0;
    for (size_t i = 0; i < c.marks.size(); ++i) {
        const Mark& m = c.marks[i];
        const FrameTimeline t = d.Frame({static_cast<int64_t>(i), c.system, m.tc, Rec(m.date, m.time), m.recSt});
        events.insert(events.end(), t.events.begin(), t.events.end());
        span += t.timecodeAdvance;
    }
    ASSERT_EQ(events.size(), c.events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, c.events[i].frame) << i;
        EXPECT_EQ(events[i].kind, c.events[i].kind) << i;
        EXPECT_EQ(events[i].missing, c.events[i].missing) << i;
    }
    EXPECT_EQ(span, c.span);
}

INSTANTIATE_TEST_SUITE_P(Timecodes, Detector, testing::ValuesIn(DetectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimecodeCount, DropFrameLabelsAndTheTimeReference) {
    struct Case {
        int system;
        Timecode tc;
        int64_t frames;
        int rate;
        uint64_t samples;  // frames x rate x frame duration
    } cases[] = {
        {1, Tc(0, 0, 1, 0), 25, 48000, 48000},
        {1, Tc(10, 0, 0, 0), 900000, 32000, 1152000000},
        {0, Tc(0, 0, 1, 0), 30, 48000, 48048},
        {0, Tc(0, 1, 0, 2, true), 1800, 48000, 2882880},
        {0, Tc(0, 10, 0, 0, true), 17982, 48000, 28799971},
        {0, Tc(1, 0, 0, 0, true), 107892, 44100, 158759841},
        {0, Tc(1, 0, 0, 0), 108000, 48000, 172972800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimecodeFrames(c.tc, c.system), c.frames) << c.tc.Text();
        EXPECT_EQ(TimecodeSamples(c.tc, c.system, c.rate), c.samples) << c.tc.Text();
        const Timecode back = TimecodeAt(c.frames, c.system, c.tc.dropFrame);
        EXPECT_EQ(back.Text(), c.tc.Text());
    }
    // Every drop-frame count of a day maps to a label and back.
    for (int64_t n = 0; n < TimecodeDayFrames(0, true); n += 7) {
        ASSERT_EQ(TimecodeFrames(TimecodeAt(n, 0, true), 0), n) << n;
    }
}

constexpr int16_t X = Invalid16;

TEST(Interpolator, AcrossChunksAsOverTheWhole) {
    // Channel 0: a run of codes that crosses chunk boundaries and one chunk all codes;
    // channel 1: leading and trailing codes.
    const std::vector<int16_t> whole = {10, X, 20,  X,  30, 40, X, 50, X, 60, X, 70, X,  80, X,  90,
                                        X,  X, 130, 100, X, X, X, X, 170, 140, 180, X, 190, X};
    const int frames = 15;
    std::vector<int16_t> expect = whole;
    ApplyErrorMode(ErrorMode::Interpolate, expect.data(), frames, 2, X);
    struct Case {
        const char* name;
        std::vector<int> chunks;
        int64_t maxHeld;
    } cases[] = {{"one", {15}, 100}, {"singles", std::vector<int>(15, 1), 100}, {"mixed", {2, 5, 1, 7}, 100}};
    for (const auto& c : cases) {
        SampleInterpolator s(2, X, c.maxHeld);
        std::vector<int16_t> out;
        int at = 0;
        for (int n : c.chunks) {
            s.Push(whole.data() + 2 * at, n, out);
            at += n;
        }
        s.Flush(out);
        EXPECT_EQ(out, expect) << c.name;
    }
    // Held past the bound: the codes take the last good sample, and the line goes on from there.
    SampleInterpolator bounded(1, X, 3);
    std::vector<int16_t> out;
    const std::vector<int16_t> mono = {100, X, X, X, X, X, 200};
    for (int16_t v : mono) bounded.Push(&v, 1, out);
    bounded.Flush(out);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 100, 100, 100, 150, 200}));
}

// A frame whose every sample is invalid lies on the line between its neighbours' good samples.
TEST(Interpolator, FrameOfCodesBridgesItsNeighbours) {
    Audio a;
    a.smp = 2;
    auto f = ToneFrames(1, a, 3);
    FillBlocks(
        f[1], [](int) { return true; }, 0x8000);
    DecodeOptions o;
    o.errors = ErrorMode::Interpolate;
    const Outcome r = Decode("interpolate_frame", Concat(f), o);
    ASSERT_EQ(r.sounds.size(), 1u);
    const Sound& s = r.sounds[0];
    ASSERT_EQ(s.Frames(), 3 * 1280);
    EXPECT_EQ(r.report["frame_list"][1]["invalid_samples"][0], 1280);
    for (int c = 0; c < 2; ++c) {
        const int before = s.samples[1279 * 2 + c], after = s.samples[2560 * 2 + c];
        for (int i = 1280; i < 2560; ++i) {
            ASSERT_EQ(s.samples[i * 2 + c], before + (after - before) * (i - 1279) / 1281) << c << " " << i;
        }
    }
}

// Frames come out of the interpolation whole, one sink write each, so a second pair
// invalid throughout still leaves the segment with the first pair only.
TEST(Interpolator, SecondPairInvalidThroughoutStillDropped) {
    Audio a;
    a.smp = 2;
    a.twelveBit = true;
    a.secondPair = true;
    auto f = ToneFrames(1, a, 4);
    for (auto& g : f)
        FillGroups(
            g, [](int s) { return s >= 6; }, 0x800);
    DecodeOptions o;
    o.errors = ErrorMode::Interpolate;
    const Outcome r = Decode("interpolate_second_pair", Concat(f), o);
    ASSERT_EQ(r.sounds.size(), 1u);
    EXPECT_EQ(r.sounds[0].channels, 2);
    EXPECT_EQ(r.sounds[0].Frames(), 4 * 1280);
    EXPECT_EQ(r.report["segments"][0]["channels_note"], "every sample of the second pair is invalid throughout the segment");
}

struct WantFrame {
    std::string status;
    std::string timecode;
};

struct StreamCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    bool fillGaps;
    std::vector<std::string> statuses;
    std::vector<std::string> events;  // "kind@frame" or "timecode_gap@frame-missing"
    std::vector<int64_t> timecodeFrames;
    std::vector<int64_t> sampleFrames;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::vector<Frame> PalTone(int n) {
    Audio a;
    a.smp = 2;
    auto f = ToneFrames(1, a, n);
    for (int i = 0; i < n; ++i) SetTimecodeFrame(f[static_cast<size_t>(i)], 250 + i);
    return f;
}

std::vector<Frame> Without(std::vector<Frame> f, size_t from, size_t count) {
    f.erase(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(from + count));
    return f;
}

std::vector<std::string> Repeat(int n, const char* s) { return std::vector<std::string>(static_cast<size_t>(n), s); }

class Timeline : public testing::TestWithParam<StreamCase> {};

TEST_P(Timeline, EventsFramesAndAudio) {
    const StreamCase& c = GetParam();
    DecodeOptions o;
    o.fillGaps = c.fillGaps;
    const Outcome r = Decode(c.name, c.make(), o);
    EXPECT_EQ(r.Statuses(), c.statuses);
    std::vector<std::string> events;
    for (const auto& e : r.report["events"]) {
        std::string s = e["kind"].get<std::string>() + "@" + std::to_string(e["frame"].get<int64_t>());
        if (e["kind"] == "timecode_gap") s.append("-").append(std::to_string(e["missing"].get<int64_t>()));
        events.push_back(s);
    }
    EXPECT_EQ(events, c.events);
    ASSERT_EQ(r.report["segments"].size(), c.timecodeFrames.size());
    for (size_t i = 0; i < c.timecodeFrames.size(); ++i) {
        const auto& seg = r.report["segments"][i];
        EXPECT_EQ(seg["timecode_frames"], c.timecodeFrames[i]) << i;
        EXPECT_EQ(seg["sample_frames"], c.sampleFrames[i]) << i;
        EXPECT_EQ(r.sounds[i].Frames(), c.sampleFrames[i]) << i;
    }
    // Frames missing by the timecode make the run unclean; a back or a new recording does not.
    const bool jumps = r.report["summary"]["events"]["timecode_gap"] > 0;
    const bool allOk = std::count(c.statuses.begin(), c.statuses.end(), "ok") == static_cast<std::ptrdiff_t>(c.statuses.size());
    EXPECT_EQ(r.result.Clean(), allOk && !jumps);
}

INSTANTIATE_TEST_SUITE_P(
    Tapes, Timeline,
    testing::Values(
        StreamCase{"timecode_reset_between_recordings",
                   [] {
                       auto f = PalTone(6);
                       for (int i = 0; i < 3; ++i) SetRecorded(f[static_cast<size_t>(i)], 2026, 12, 24, 18, 0, 0);
                       for (int i = 3; i < 6; ++i) {
                           SetTimecodeFrame(f[static_cast<size_t>(i)], i - 3);
                           SetRecorded(f[static_cast<size_t>(i)], 2026, 12, 25, 9, 30, 0);
                       }
                       SetRecStart(f[3]);
                       return Concat(f);
                   },
                   false, Repeat(6, "ok"), {"recording_start@3"}, {6}, {6 * 1280}},
        StreamCase{"timecode_gaps_and_backs",
                   [] {
                       auto f = PalTone(7);
                       const int tc[] = {0, 1, 3, 4, 4, 5, 2};
                       for (int i = 0; i < 7; ++i) SetTimecodeFrame(f[static_cast<size_t>(i)], 100 + tc[i]);
                       return Concat(f);
                   },
                   false, Repeat(7, "ok"), {"timecode_gap@2-1", "timecode_back@4", "timecode_back@6"}, {8}, {7 * 1280}},
        StreamCase{"recording_date_change_mid_segment",
                   [] {
                       auto f = PalTone(5);
                       for (int i = 0; i < 5; ++i) {
                           SetRecorded(f[static_cast<size_t>(i)], 2026, 12, i < 2 ? 24 : 26, 18, 0, 0);
                       }
                       return Concat(f);
                   },
                   false, Repeat(5, "ok"), {"recording_start@2"}, {5}, {5 * 1280}},
        StreamCase{"frames_missing_from_the_file", [] { return Concat(Without(PalTone(8), 3, 2)); }, false,
                   Repeat(6, "ok"), {"timecode_gap@3-2"}, {8}, {6 * 1280}},
        StreamCase{"frames_missing_from_the_file_filled", [] { return Concat(Without(PalTone(8), 3, 2)); }, true,
                   {"ok", "ok", "ok", "filled", "filled", "ok", "ok", "ok"}, {"timecode_gap@3-2"}, {8}, {8 * 1280}},
        StreamCase{"missing_after_junk_filled",
                   [] {
                       auto bytes = Concat(Without(PalTone(6), 2, 1));
                       bytes.insert(bytes.begin() + 2 * 144000, 500, 0x00);
                       return bytes;
                   },
                   true, {"ok", "ok", "junk", "filled", "ok", "ok", "ok"}, {"timecode_gap@2-1"}, {6}, {6 * 1280}}),
    [](const auto& info) { return std::string(info.param.name); });

// A misread sequence of timecode packs is outvoted by the other sequences' copies.
TEST(FillGaps, OneMisreadTimecodeSequenceFillsNothing) {
    auto f = PalTone(4);
    int copies = 0;
    ForEachLabelPack(f[2], 0x13, [&](uint8_t* p) {
        if (copies++ < 12) p[3] = Bcd(40);  // minutes 40 in every copy of the first sequence
    });
    DecodeOptions o;
    o.fillGaps = true;
    const Outcome r = Decode("misread_copy", Concat(f), o);
    EXPECT_TRUE(r.report["events"].empty()) << r.report["events"].dump();
    EXPECT_EQ(r.report["frame_list"][2]["timecode"], "00:00:10:02");
    EXPECT_EQ(r.report["segments"][0]["sample_frames"], 4 * 1280);
}

// What --fill-gaps writes: silence where the frames are missing, the file's audio elsewhere,
// each filled entry with the timecode it stands for (drop-frame labels skipped).
TEST(FillGaps, SilenceOfTheNominalLengthInTheTapesTimeline) {
    Audio a;
    a.smp = 0;
    auto f = ToneFrames(0, a, 6);
    const int labels[][2] = {{59, 28}, {59, 29}, {60, 2}, {60, 5}, {60, 6}, {60, 7}};  // second 60 is 00:01:00
    for (size_t i = 0; i < 6; ++i) {
        SetTimecode(f[i], 0, labels[i][0] / 60, labels[i][0] % 60, labels[i][1], true);
    }
    const auto bytes = Concat(f);
    const Outcome plain = Decode("fill_525_plain", bytes);
    DecodeOptions o;
    o.fillGaps = true;
    const Outcome filled = Decode("fill_525_filled", bytes, o);
    ASSERT_EQ(filled.report["events"].size(), 1u);
    EXPECT_EQ(filled.report["events"][0]["missing"], 2);
    EXPECT_EQ(filled.report["events"][0]["filled"], 2);
    const auto& list = filled.report["frame_list"];
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[3]["status"], "filled");
    EXPECT_EQ(list[3]["timecode"], "00:01:00:03");
    EXPECT_EQ(list[4]["timecode"], "00:01:00:04");
    EXPECT_TRUE(list[3]["frame"].is_null());
    EXPECT_EQ(list[5]["frame"], 3);
    const int64_t gap = list[3]["sample_frames"].get<int64_t>() + list[4]["sample_frames"].get<int64_t>();
    EXPECT_EQ(gap, 1602 + 1602);
    const Sound& p = plain.sounds[0];
    const Sound& s = filled.sounds[0];
    ASSERT_EQ(s.Frames(), p.Frames() + gap);
    const int64_t before = 1600 + 1602 + 1602;  // frames 0-2
    for (int64_t i = 0; i < s.Frames() * 2; ++i) {
        const int64_t frame = i / 2;
        const int16_t want = frame < before ? p.samples[static_cast<size_t>(i)]
                             : frame < before + gap ? 0
                                                    : p.samples[static_cast<size_t>(i - 2 * gap)];
        ASSERT_EQ(s.samples[static_cast<size_t>(i)], want) << frame;
    }
    EXPECT_LE(std::abs(filled.report["segments"][0]["drift"].get<int>()), 2);
    EXPECT_EQ(filled.report["segments"][0]["timecode_frames"], 8);
}

// BWF TimeReference: the first frame's timecode count x rate x the frame duration.
TEST(TimeReference, TimecodeFramesAtTheFrameRate) {
    struct Case {
        int system, smp;
        Timecode tc;
        uint64_t samples;
    } cases[] = {
        {0, 0, Tc(0, 10, 0, 0, true), 28799971},
        {0, 0, Tc(0, 0, 1, 15), 72072},
        {1, 2, Tc(1, 0, 0, 5), 115206400},
    };
    for (const auto& c : cases) {
        Audio a;
        a.smp = c.smp;
        auto f = ToneFrames(c.system, a, 2);
        SetTimecode(f[0], c.tc.hours, c.tc.minutes, c.tc.seconds, c.tc.frames, c.tc.dropFrame);
        const Outcome r = Decode("time_reference", Concat(f));
        SF_INFO info{};
        SNDFILE* file = sf_open(r.result.segments[0].file.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        SF_BROADCAST_INFO bext{};
        ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        sf_close(file);
        EXPECT_EQ((uint64_t{bext.time_reference_high} << 32) | bext.time_reference_low, c.samples) << c.tc.Text();
    }
}

TEST(Modes, TwelveBitAt48kHzIsNamedInItsEntry) {
    Audio a;
    a.smp = 2;
    a.twelveBit = true;
    auto f = ToneFrames(1, a, 3);
    PatchSourcePacks(f[1], 4, 0x38, 0x00);  // SMP 0: 48 kHz
    const Outcome r = Decode("twelve_48k", Concat(f));
    EXPECT_EQ(r.report["frame_list"][1]["no_dv_mode"], "12-bit at 48000 Hz");
    EXPECT_FALSE(r.report["frame_list"][0].contains("no_dv_mode"));
    EXPECT_FALSE(r.result.facts.notClean.empty());
}

}  // namespace
