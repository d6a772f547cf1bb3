// The sound in a decode run's report: each frame's levels, each segment's
// channel stats, the sound's events among the timeline's, and
// --filled-as-errors.
#include <gtest/gtest.h>

#include <cmath>

#include "dv_fixture.h"
#include "stream_run.h"

namespace {

using namespace fixture;

// The report's events of the sound (the joined fixtures' timecode starts again too).
nlohmann::json SoundEvents(const Outcome& r) {
    nlohmann::json sound = nlohmann::json::array();
    for (const auto& e : r.report["events"]) {
        const std::string kind = e["kind"];
        if (kind == "silence" || kind == "clipping" || kind == "dead_channel" || kind == "polarity") sound.push_back(e);
    }
    return sound;
}

Audio Tone(int amplitude) {
    Audio a;
    a.smp = 0;  // 48 kHz: 1920 sample frames in each 625/50 frame
    a.amplitude = amplitude;
    return a;
}

std::vector<Frame> Join(std::vector<Frame> a, const std::vector<Frame>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(QcRun, LevelsStatsAndSilenceInTheReport) {
    // 10 frames of tone, 60 of digital silence (2.4 s), 5 of tone.
    const auto frames =
        Join(Join(ToneFrames(1, Tone(8000), 10), ToneFrames(1, Tone(0), 60)), ToneFrames(1, Tone(8000), 5));
    const Outcome r = Decode("qc_levels", Concat(frames));
    const auto& list = r.report["frame_list"];
    const double peak = 20 * std::log10(8000 / 32768.0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(list[0]["peak_dbfs"][c].get<double>(), peak, 0.01);
        EXPECT_NEAR(list[0]["rms_dbfs"][c].get<double>(), peak - 3.01, 0.05);  // a sine's RMS
        EXPECT_TRUE(list[20]["peak_dbfs"][c].is_null());
        EXPECT_TRUE(list[20]["rms_dbfs"][c].is_null());
    }
    const auto& stats = r.report["segments"][0]["channel_stats"];
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_NEAR(stats[0]["peak_dbfs"].get<double>(), peak, 0.01);
    EXPECT_EQ(stats[0]["clipped_samples"], 0);
    EXPECT_LT(std::abs(stats[0]["dc_offset"].get<double>()), 1e-3);
    const auto events = SoundEvents(r);
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_EQ(events[0]["kind"], "silence");
    EXPECT_EQ(events[0]["frame"], 10);
    EXPECT_EQ(events[0]["frames"], 60);
    EXPECT_EQ(r.report["summary"]["events"]["silence"], 1);
}

TEST(QcRun, ClippingIsCountedAndReported) {
    const Outcome r = Decode("qc_clipping", Concat(ToneFrames(1, Tone(40000), 3)));
    EXPECT_GT(r.report["segments"][0]["channel_stats"][0]["clipped_samples"].get<int64_t>(), 0);
    const auto events = SoundEvents(r);
    ASSERT_EQ(events.size(), 1u) << events.dump();
    EXPECT_EQ(events[0]["kind"], "clipping");
    EXPECT_EQ(events[0]["frames"], 3);
}

bool Odd(int s) { return s % 2 == 1; }

TEST(QcRun, FilledAsErrorsMakesFilledBlocksInvalid) {
    struct Case {
        const char* name;
        int amplitude;
        uint16_t fill;
    } cases[] = {{"dropout_blocks", 8000, 0x1234}, {"digital_silence", 0, 0x0000}};
    for (const Case& c : cases) {
        auto frames = ToneFrames(1, Tone(c.amplitude), 3);
        FillBlocks(frames[1], Odd, c.fill);
        const auto bytes = Concat(frames);
        const Outcome plain = Decode(std::string("filled_plain_") + c.name, bytes);
        tessivox::stream::DecodeOptions o;
        o.filledAsErrors = true;
        const Outcome strict = Decode(std::string("filled_strict_") + c.name, bytes, o);
        const auto& p = plain.report["frame_list"][1];
        const auto& s = strict.report["frame_list"][1];
        EXPECT_GT(p["filled_blocks"]["odd"].get<int>(), 0) << c.name;
        EXPECT_EQ(p["filled_blocks"], s["filled_blocks"]) << c.name;
        EXPECT_EQ(p["invalid_samples"][0], 0) << c.name;
        EXPECT_GT(s["invalid_samples"][0].get<int>(), 0) << c.name;
        // Held over: the fill value is not in the audio any more.
        if (c.fill != 0) {
            const auto& samples = strict.sounds[0].samples;
            EXPECT_EQ(std::count(samples.begin(), samples.end(), static_cast<int16_t>(c.fill)), 0) << c.name;
        }
    }
}

}  // namespace
