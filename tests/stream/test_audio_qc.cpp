// The sound's measures of a frame (levels, clipping, correlation) and the
// events the QC detector makes of a run of frames.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stream/analysis/census.h"
#include "stream/analysis/frame_qc.h"
#include "stream/analysis/levels.h"
#include "stream/analysis/qc_events.h"

namespace {

using namespace tessivox::stream;

// Interleaved stereo from two channels.
std::vector<int16_t> Stereo(const std::vector<int16_t>& l, const std::vector<int16_t>& r) {
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < l.size(); ++i) {
        pcm.push_back(l[i]);
        pcm.push_back(r[i]);
    }
    return pcm;
}

struct ClipCase {
    const char* name;
    std::vector<int16_t> channel;
    int clipped;
};

TEST(FrameQc, ClippedSamplesAreRunsAtFullScale) {
    const std::vector<ClipCase> cases = {
        {"one_peak", {0, 32767, 0, -32767, 0}, 0},
        {"run_of_two", {0, 32767, 32767, 0}, 2},
        {"run_of_four", {32767, 32767, 32767, 32767, 100}, 4},
        {"negative_run", {-32767, -32767, -32767}, 3},
        {"sign_flips", {32767, -32767, 32767, -32767}, 0},
        {"two_runs", {32767, 32767, 0, -32767, -32767, -32767}, 5},
        {"below_full_scale", {32766, 32766, 32766}, 0},
    };
    for (const ClipCase& c : cases) {
        const FrameQc q = MeasureFrameQc(c.channel.data(), static_cast<int>(c.channel.size()), 1, Invalid16, false);
        EXPECT_EQ(q.clipped[0], c.clipped) << c.name;
    }
}

TEST(FrameQc, LevelsAgreeWithMeasureLevels) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> pcm(2 * 1920);
    for (auto& s : pcm) s = static_cast<int16_t>(sample(rng));
    for (int i = 0; i < 1920; ++i) pcm[2 * i + 1] = 0;  // the right channel silent
    const FrameQc q = MeasureFrameQc(pcm.data(), 1920, 2, Invalid16, false);
    const ChannelLevels l = MeasureLevels(pcm.data(), 1920, 2);
    EXPECT_DOUBLE_EQ(q.PeakDbfs(0), l.peakDbfs[0]);
    EXPECT_NEAR(q.RmsDbfs(0), l.rmsDbfs[0], 1e-9);
    EXPECT_TRUE(std::isinf(q.PeakDbfs(1)) && q.PeakDbfs(1) < 0);
    EXPECT_TRUE(std::isinf(l.peakDbfs[1]) && l.peakDbfs[1] < 0);
    EXPECT_EQ(q.Correlation(0), 0.0);  // undefined against a silent channel
}

TEST(FrameQc, InvalidCodesAreNotSound) {
    // Kept codes (0x8000) would read as a clipped run at 0 dBFS.
    const std::vector<int16_t> pcm = {100, Invalid16, Invalid16, Invalid16, -100};
    const FrameQc skipped = MeasureFrameQc(pcm.data(), 5, 1, Invalid16, true);
    EXPECT_EQ(skipped.peak[0], 100);
    EXPECT_EQ(skipped.clipped[0], 0);
    EXPECT_EQ(skipped.measured[0], 2);
    EXPECT_EQ(skipped.sum[0], 0);
    const FrameQc taken = MeasureFrameQc(pcm.data(), 5, 1, Invalid16, false);
    EXPECT_EQ(taken.peak[0], 32768);
    EXPECT_EQ(taken.clipped[0], 3);
}

TEST(FrameQc, CorrelationOfAPair) {
    std::vector<int16_t> tone(960), inverted(960);
    for (int i = 0; i < 960; ++i) {
        tone[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
        inverted[i] = static_cast<int16_t>(-tone[i]);
    }
    const auto same = Stereo(tone, tone), opposite = Stereo(tone, inverted);
    EXPECT_NEAR(MeasureFrameQc(same.data(), 960, 2, Invalid16, false).Correlation(0), 1.0, 1e-9);
    EXPECT_NEAR(MeasureFrameQc(opposite.data(), 960, 2, Invalid16, false).Correlation(0), -1.0, 1e-9);
}

// One frame's sound, as the detector sees it.
enum class Sound { Tone, Silent, LeftDead, Inverted, Clipped };

FrameQc Measured(Sound s) {
    FrameQc q;
    q.channels = 2;
    const int loud = 8000;
    q.peak[0] = s == Sound::Silent || s == Sound::LeftDead ? 10 : loud;
    q.peak[1] = s == Sound::Silent ? 10 : loud;
    q.energy[0] = q.energy[1] = 1e9;
    q.cross[0] = s == Sound::Inverted ? -0.9e9 : 0.5e9;
    q.clipped[0] = s == Sound::Clipped ? 3 : 0;
    return q;
}

struct SoundRun {
    Sound sound;
    int frames;
};

struct Want {
    int64_t frame;
    EventKind kind;
    int64_t frames;
    int channel;
};

struct DetectorCase {
    const char* name;
    std::vector<SoundRun> runs;
    std::vector<Want> events;
};

TEST(QcDetector, StretchesLongEnoughAreEvents) {
    // 48 kHz at 1920 sample frames a frame: 25 frames a second.
    const std::vector<DetectorCase> cases = {
        {"tone", {{Sound::Tone, 100}}, {}},
        {"silence_two_seconds", {{Sound::Tone, 5}, {Sound::Silent, 50}, {Sound::Tone, 5}},
         {{5, EventKind::Silence, 50, -1}}},
        {"silence_too_short", {{Sound::Silent, 49}, {Sound::Tone, 5}}, {}},
        {"silence_to_the_end", {{Sound::Tone, 1}, {Sound::Silent, 60}}, {{1, EventKind::Silence, 60, -1}}},
        {"dead_left", {{Sound::LeftDead, 50}}, {{0, EventKind::DeadChannel, 50, 0}}},
        {"dead_left_too_short", {{Sound::LeftDead, 30}, {Sound::Tone, 30}}, {}},
        {"polarity_a_second", {{Sound::Inverted, 25}}, {{0, EventKind::Polarity, 25, 0}}},
        {"polarity_too_short", {{Sound::Inverted, 24}, {Sound::Tone, 1}}, {}},
        {"clipping_any_length", {{Sound::Tone, 3}, {Sound::Clipped, 2}, {Sound::Tone, 3}, {Sound::Clipped, 1}},
         {{3, EventKind::Clipping, 2, -1}, {8, EventKind::Clipping, 1, -1}}},
    };
    for (const DetectorCase& c : cases) {
        QcDetector d;
        int64_t number = 0;
        for (const SoundRun& r : c.runs) {
            for (int i = 0; i < r.frames; ++i) d.Frame(number++, Measured(r.sound), 1920, 48000);
        }
        d.Break();
        const auto& got = d.Events();
        ASSERT_EQ(got.size(), c.events.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.events[i].frame) << c.name;
            EXPECT_EQ(got[i].kind, c.events[i].kind) << c.name;
            EXPECT_EQ(got[i].frames, c.events[i].frames) << c.name;
            EXPECT_EQ(got[i].channel, c.events[i].channel) << c.name;
        }
    }
}

TEST(QcDetector, AFrameThatDoesNotFollowEndsTheStretch) {
    QcDetector d;
    for (int i = 0; i < 40; ++i) d.Frame(i, Measured(Sound::Silent), 1920, 48000);
    for (int i = 41; i < 81; ++i) d.Frame(i, Measured(Sound::Silent), 1920, 48000);  // frame 40 had no audio
    d.Break();
    EXPECT_TRUE(d.Events().empty());
}

}  // namespace
