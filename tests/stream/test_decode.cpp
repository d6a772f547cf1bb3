// Tape conditions, each a small fixture: what every frame reports, how the
// stream splits into segments, and that each segment's audio lasts as long as
// its frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "dv_fixture.h"
#include "stream/analysis/census.h"
#include "stream_run.h"
#include "support/loudness_reference.h"
#include "support/wav_bytes.h"

namespace {

using namespace fixture;
using tessivox::stream::DecodeOptions;
using tessivox::stream::ErrorMode;

Audio Stereo(int smp) {
    Audio a;
    a.smp = smp;
    return a;
}

Audio FourChannel(bool secondPair) {
    Audio a;
    a.smp = 2;
    a.twelveBit = true;
    a.secondPair = secondPair;
    return a;
}

std::vector<Frame> Join(std::vector<Frame> a, const std::vector<Frame>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SegmentWant {
    const char* system;
    int rate, quantization, channels;
    int64_t sampleFrames;
};

struct TapeCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::vector<std::string> statuses;
    std::vector<SegmentWant> segments;
};

void PrintTo(const TapeCase& c, std::ostream* os) { *os << c.name; }

class TapeConditions : public testing::TestWithParam<TapeCase> {};

TEST_P(TapeConditions, EveryFrameAccountedFor) {
    const auto& c = GetParam();
    const Outcome r = Decode(c.name, c.make());
    EXPECT_EQ(r.Statuses(), c.statuses);
    ASSERT_EQ(r.result.segments.size(), c.segments.size());
    for (size_t i = 0; i < c.segments.size(); ++i) {
        const auto& want = c.segments[i];
        const auto& got = r.report["segments"][i];
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        EXPECT_EQ(got["system"], want.system);
        EXPECT_EQ(got["sample_rate"], want.rate);
        EXPECT_EQ(got["quantization"], want.quantization);
        EXPECT_EQ(got["channels"], want.channels);
        EXPECT_EQ(got["sample_frames"], want.sampleFrames);
        EXPECT_EQ(r.sounds[i].channels, want.channels);
        EXPECT_EQ(r.sounds[i].rate, want.rate);
        EXPECT_EQ(r.sounds[i].Frames(), want.sampleFrames);
        const std::string file = got["file"];
        if (c.segments.size() > 1) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "-%03zu.wav", i + 1);
            EXPECT_NE(file.find(suffix), std::string::npos) << file;
        } else {
            EXPECT_EQ(file, Scratch(std::string(c.name) + ".wav"));
        }
    }
    const bool allOk = std::all_of(c.statuses.begin(), c.statuses.end(), [](auto& s) { return s == "ok"; });
    EXPECT_EQ(r.result.Clean(), allOk && r.report["summary"]["invalid_samples"] == 0);
}

std::vector<std::string> Times(int n, const char* s) { return std::vector<std::string>(static_cast<size_t>(n), s); }
std::vector<std::string> Cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TapeConditions,
    testing::Values(TapeCase{"rate_change",
                             [] { return Concat(Join(ToneFrames(1, Stereo(2), 3), ToneFrames(1, Stereo(0), 3))); },
                             Times(6, "ok"),
                             {{"625/50", 32000, 16, 2, 3840}, {"625/50", 48000, 16, 2, 5760}}},
                    TapeCase{"system_change",
                             [] { return Concat(Join(ToneFrames(0, Stereo(0), 5), ToneFrames(1, Stereo(2), 2))); },
                             Times(7, "ok"),
                             {{"525/60", 48000, 16, 2, 8008}, {"625/50", 32000, 16, 2, 2560}}},
                    TapeCase{"all_packs_lost",
                             [] {
                                 auto f = ToneFrames(1, Stereo(0), 5);
                                 LoseAllPacks(f[2]);
                                 LoseAllPacks(f[3]);
                                 return Concat(f);
                             },
                             Cat({Times(2, "ok"), Times(2, "borrowed"), Times(1, "ok")}),
                             {{"625/50", 48000, 16, 2, 5 * 1920}}},
                    TapeCase{"borrowed_525_frame_keeps_the_locked_cycle",
                             [] {
                                 auto f = ToneFrames(0, Stereo(0), 10);
                                 for (auto& g : f) PatchSourcePacks(g, 1, 0x80, 0x00);  // LF 0: locked
                                 LoseAllPacks(f[3]);
                                 return Concat(f);
                             },
                             Cat({Times(3, "ok"), Times(1, "borrowed"), Times(6, "ok")}),
                             {{"525/60", 48000, 16, 2, 16016}}},
                    TapeCase{"525_stream_starting_mid_cycle_resyncs_on_a_1600_frame",
                             [] {
                                 // Frames 2..9 of the cycle: 1602 x 3, 1600, 1602 x 4; the fifth is lost.
                                 auto f = ToneFrames(0, Stereo(0), 10);
                                 f.erase(f.begin(), f.begin() + 2);
                                 for (auto& g : f) PatchSourcePacks(g, 1, 0x80, 0x00);
                                 LoseAllPacks(f[5]);
                                 return Concat(f);
                             },
                             Cat({Times(5, "ok"), Times(1, "borrowed"), Times(2, "ok")}),
                             {{"525/60", 48000, 16, 2, 7 * 1602 + 1600}}},
                    TapeCase{"packless_frame_of_another_system_is_silence",
                             [] {
                                 auto f = ToneFrames(1, Stereo(2), 4);
                                 auto other = ToneFrames(0, Stereo(0), 1);
                                 LoseAllPacks(other[0]);
                                 f.insert(f.begin() + 2, other[0]);
                                 return Concat(f);
                             },
                             {"ok", "ok", "silence", "ok", "ok"},
                             {{"625/50", 32000, 16, 2, 5 * 1280}}},
                    TapeCase{"even_sequence_packs_lost",
                             [] {
                                 auto f = ToneFrames(1, Stereo(2), 3);
                                 LoseEvenSequencePacks(f[1]);
                                 return Concat(f);
                             },
                             {"ok", "recovered", "ok"},
                             {{"625/50", 32000, 16, 2, 3 * 1280}}},
                    TapeCase{"junk_between_frames",
                             [] {
                                 auto bytes = Concat(ToneFrames(0, Stereo(0), 2));
                                 bytes.insert(bytes.begin() + 120000, 1000, 0x42);
                                 return bytes;
                             },
                             {"ok", "junk", "ok"},
                             {{"525/60", 48000, 16, 2, 3202}}},
                    TapeCase{"long_junk_run_is_one_entry",
                 [] {
                     auto bytes = Concat(ToneFrames(1, Stereo(2), 2));
                     bytes.insert(bytes.begin() + 144000, 40'000'000, 0x00);
                     return bytes;
                 },
                 {"ok", "junk", "ok"},
                 {{"625/50", 32000, 16, 2, 2560}}},
        TapeCase{"truncated_tail",
                             [] {
                                 auto bytes = Concat(ToneFrames(1, Stereo(2), 3));
                                 bytes.resize(bytes.size() - 100000);
                                 return bytes;
                             },
                             {"ok", "ok", "ok"},  // the last frame misses its blocks, not its audio
                             {{"625/50", 32000, 16, 2, 3840}}},
                    TapeCase{"undecodable_mode_is_silence",
                             [] {
                                 auto f = ToneFrames(1, FourChannel(false), 3);
                                 PatchSourcePacks(f[1], 2, 0x0F, 0x03);  // AUDIO MODE 3 in both channel blocks
                                 return Concat(f);
                             },
                             {"ok", "silence", "ok"},
                             {{"625/50", 32000, 12, 2, 3 * 1280}}},
                    TapeCase{"four_channel",
                             [] { return Concat(ToneFrames(1, FourChannel(true), 3)); },
                             Times(3, "ok"),
                             {{"625/50", 32000, 12, 4, 3 * 1280}}},
                    TapeCase{"four_channel_second_pair_all_invalid",
                             [] {
                                 auto f = ToneFrames(1, FourChannel(true), 3);
                                 for (auto& g : f)
                                     FillGroups(
                                         g, [](int s) { return s >= 6; }, 0x800);
                                 return Concat(f);
                             },
                             Times(3, "ok"),
                             {{"625/50", 32000, 12, 2, 3 * 1280}}},
                    TapeCase{"four_channel_empty_second_pair",
                             [] { return Concat(ToneFrames(1, FourChannel(false), 3)); },
                             Times(3, "ok"),
                             {{"625/50", 32000, 12, 2, 3 * 1280}}}),
    [](const auto& info) { return std::string(info.param.name); });

// info writes no sound file, yet gives each segment the loudness decode's file
// measured, four-channel audio kept as its first pair included.
TEST_P(TapeConditions, InfoMeasuresWhatDecodeWrites) {
    const auto& c = GetParam();
    const std::vector<uint8_t> bytes = c.make();
    // Names of their own: the cases' other tests run beside these.
    const Outcome decode = Decode(std::string(c.name) + "_decoded", bytes);
    const Outcome info = Info(std::string(c.name) + "_info", bytes);
    ASSERT_EQ(info.result.segments.size(), decode.result.segments.size());
    for (size_t i = 0; i < decode.result.segments.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        const auto& got = info.result.segments[i];
        const auto& want = decode.result.segments[i];
        EXPECT_TRUE(got.file.empty());
        ASSERT_TRUE(got.loudness && want.loudness);
        EXPECT_EQ(got.loudness->integrated, want.loudness->integrated);
        EXPECT_EQ(got.loudness->range, want.loudness->range);
        EXPECT_EQ(got.loudness->truePeak, want.loudness->truePeak);
        EXPECT_EQ(got.loudness->maxMomentary, want.loudness->maxMomentary);
        EXPECT_EQ(got.loudness->maxShortTerm, want.loudness->maxShortTerm);
        EXPECT_EQ(info.report["segments"][i]["loudness"], decode.report["segments"][i]["loudness"]);
        EXPECT_EQ(info.report["segments"][i]["channels"], decode.report["segments"][i]["channels"]);
        EXPECT_EQ(info.report["segments"][i].value("channels_note", ""),
                  decode.report["segments"][i].value("channels_note", ""));
    }
}

// Frequency of one channel from its rising zero crossings.
double ToneHz(const Sound& s, int channel, int64_t from, int64_t to) {
    int crossings = 0;
    for (int64_t i = from + 1; i < to; ++i) {
        crossings += s.samples[(i - 1) * s.channels + channel] < 0 && s.samples[i * s.channels + channel] >= 0;
    }
    return crossings * static_cast<double>(s.rate) / static_cast<double>(to - from);
}

TEST(Recovery, BorrowedPacksDecodeTheFramesOwnAudio) {
    auto f = ToneFrames(1, Stereo(0), 5);
    auto clean = Decode("borrow_clean", Concat(f));
    LoseAllPacks(f[2]);
    const Outcome r = Decode("borrow_lost", Concat(f));
    ASSERT_EQ(r.sounds.size(), 1u);
    EXPECT_EQ(r.sounds[0].samples, clean.sounds[0].samples);
    EXPECT_EQ(r.report["frame_list"][2]["borrowed_from"], 1);
}

TEST(Recovery, MajorityOfCopiesWins) {
    auto f = ToneFrames(1, Stereo(2), 2);
    // Sequence 0 carries a damaged copy naming 48 kHz; the other five say 32 kHz.
    f[1][SourcePackOffset(0) + 7] = static_cast<uint8_t>(f[1][SourcePackOffset(0) + 7] & ~0x38);
    const Outcome r = Decode("majority", Concat(f));
    const auto& frame = r.report["frame_list"][1];
    EXPECT_EQ(frame["status"], "recovered");
    EXPECT_EQ(frame["aaux_source"]["SMP"], 2);
    EXPECT_EQ(frame["pack_sequence"], 1);
    EXPECT_EQ(frame["copies_agreed"], false);
    EXPECT_EQ(r.result.segments.size(), 1u);
}

TEST(Recovery, FourChannelPairsKeepTheirTones) {
    const Outcome r = Decode("four_tones", Concat(ToneFrames(1, FourChannel(true), 4)));
    ASSERT_EQ(r.sounds.size(), 1u);
    const Sound& s = r.sounds[0];
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(ToneHz(s, ch, 0, s.Frames()), 1000.0 * (ch + 1), 60) << ch;
    DecodeOptions second;
    second.pair = 2;
    const Outcome p = Decode("four_pair2", Concat(ToneFrames(1, FourChannel(true), 4)), second);
    ASSERT_EQ(p.sounds.size(), 1u);
    EXPECT_EQ(p.sounds[0].channels, 2);
    EXPECT_NEAR(ToneHz(p.sounds[0], 0, 0, p.sounds[0].Frames()), 3000.0, 90);
}

// 16-bit audio with one channel per channel block (CHN 0, PA 1): --pair picks the block.
TEST(Recovery, PairPicksTheChannelBlockOfOneChannelAudio) {
    auto f = ToneFrames(1, Stereo(2), 4);
    for (auto& g : f) PatchSourcePacks(g, 2, 0x10, 0x10);
    const struct {
        int pair;
        double hz;
    } cases[] = {{0, 1000}, {1, 1000}, {2, 2000}};
    for (const auto& c : cases) {
        DecodeOptions o;
        o.pair = c.pair;
        const Outcome r = Decode("one_channel_pair" + std::to_string(c.pair), Concat(f), o);
        ASSERT_EQ(r.sounds.size(), 1u) << c.pair;
        EXPECT_EQ(r.sounds[0].channels, 1) << c.pair;
        EXPECT_NEAR(ToneHz(r.sounds[0], 0, 0, r.sounds[0].Frames()), c.hz, 60) << c.pair;
    }
}

TEST(Recovery, AbsentSecondPairSaysWhy) {
    const Outcome r = Decode("empty_pair_note", Concat(ToneFrames(1, FourChannel(false), 2)));
    EXPECT_EQ(r.report["segments"][0]["channels_note"], "AUDIO MODE 15 in the second channel block");
    auto f = ToneFrames(1, FourChannel(true), 2);
    for (auto& g : f)
        FillGroups(
            g, [](int s) { return s >= 6; }, 0x800);
    const Outcome invalid = Decode("invalid_pair_note", Concat(f));
    EXPECT_EQ(invalid.report["segments"][0]["channels_note"],
              "every sample of the second pair is invalid throughout the segment");
    EXPECT_EQ(invalid.report["frame_list"][0]["filled_blocks"]["odd"], 27);
    EXPECT_EQ(invalid.report["frame_list"][0]["filled_blocks"]["value"], "0x800");
    EXPECT_NEAR(ToneHz(invalid.sounds[0], 1, 0, invalid.sounds[0].Frames()), 2000.0, 60);
    // A FLAC file is rewritten in place to the same pair, and no other file is left.
    DecodeOptions o;
    o.output = Scratch("invalid_pair_note_flac.flac");
    const Outcome flac = Decode("invalid_pair_note_flac", Concat(f), o);
    EXPECT_EQ(flac.report["segments"][0]["channels_note"],
              "every sample of the second pair is invalid throughout the segment");
    ASSERT_EQ(flac.sounds.size(), 1u);
    EXPECT_EQ(flac.sounds[0].channels, 2);
    EXPECT_TRUE(flac.sounds[0].samples == invalid.sounds[0].samples);
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(o.output).parent_path())) {
        EXPECT_EQ(e.path().filename().string().find("invalid_pair_note_flac.flac."), std::string::npos) << e.path();
    }
}

struct DropoutCase {
    const char* name;
    uint16_t fill;
    bool (*sequences)(int);
    int even, odd;
    const char* value;
    bool invalid;
};

void PrintTo(const DropoutCase& c, std::ostream* os) { *os << c.name; }

class Dropouts : public testing::TestWithParam<DropoutCase> {};

TEST_P(Dropouts, CountedByEvenAndOddSequences) {
    const auto& c = GetParam();
    auto f = ToneFrames(1, Stereo(2), 3);
    FillBlocks(f[1], c.sequences, c.fill);
    const Outcome r = Decode(c.name, Concat(f));
    const auto& frame = r.report["frame_list"][1];
    EXPECT_EQ(frame["filled_blocks"]["even"], c.even);
    EXPECT_EQ(frame["filled_blocks"]["odd"], c.odd);
    EXPECT_EQ(frame["filled_blocks"]["value"], c.value);
    const int invalid = frame["invalid_samples"][0].get<int>() + frame["invalid_samples"][1].get<int>();
    EXPECT_EQ(invalid > 0, c.invalid);
    EXPECT_EQ(r.report["frame_list"][0]["filled_blocks"]["even"], 0);
    // Hold (the default) leaves no invalid code in the output.
    for (int16_t v : r.sounds[0].samples) ASSERT_NE(v, tessivox::stream::Invalid16);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, Dropouts,
    testing::Values(DropoutCase{"head_clog_8000", 0x8000, [](int s) { return s % 2 == 0; }, 54, 0, "0x8000", true},
                    DropoutCase{"damage_0000", 0x0000, [](int s) { return s == 3 || s == 8; }, 9, 9, "0x0000", false},
                    DropoutCase{"odd_ffff", 0xFFFF, [](int s) { return s % 2 == 1; }, 0, 54, "0xFFFF", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorModesInOutput, KeepWritesTheCodes) {
    auto f = ToneFrames(1, Stereo(2), 2);
    FillBlocks(
        f[1], [](int s) { return s < 3; }, 0x8000);
    DecodeOptions keep;
    keep.errors = ErrorMode::Keep;
    const Outcome r = Decode("keep_codes", Concat(f), keep);
    int64_t codes = 0;
    for (int16_t v : r.sounds[0].samples) codes += v == tessivox::stream::Invalid16;
    const auto& inv = r.report["frame_list"][1]["invalid_samples"];
    EXPECT_EQ(codes, inv[0].get<int>() + inv[1].get<int>());
    EXPECT_GT(codes, 0);
}

TEST(StreamThreads, FourThreadsWriteWhatOneWrites) {
    auto f = Join(ToneFrames(1, Stereo(2), 20), ToneFrames(1, Stereo(0), 20));
    LoseAllPacks(f[5]);
    LoseEvenSequencePacks(f[9]);
    FillBlocks(
        f[12], [](int s) { return s % 2 == 0; }, 0x8000);
    LoseAllPacks(f[20]);
    auto bytes = Concat(f);
    bytes.insert(bytes.begin() + 144000 * 30, 777, 0x11);
    DecodeOptions one, four;
    four.threads = 4;
    one.output = Scratch("threads_j1.wav");
    four.output = Scratch("threads_j4.wav");
    const Outcome a = Decode("threads", bytes, one);
    const Outcome b = Decode("threads", bytes, four);
    ASSERT_EQ(a.sounds.size(), 2u);
    ASSERT_EQ(b.sounds.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(WithoutOriginatorReference(ReadFile(a.result.segments[i].file)) ==
                    WithoutOriginatorReference(ReadFile(b.result.segments[i].file)))
            << "segment " << i;
    }
    // The files' names and digests (the bext's OriginatorReference is unique) and the time of the run differ.
    auto strip = [](nlohmann::json j) {
        j.erase("created");
        for (auto& s : j["segments"]) {
            for (const char* key : {"file", "file_md5", "file_sha256"}) s.erase(key);
        }
        return j;
    };
    EXPECT_TRUE(strip(a.report) == strip(b.report));
    EXPECT_EQ(a.report["summary"]["frames_by_status"]["borrowed"], 2);
}

// LF and the frames' own sample counts against the nominal 1920 of 625/50 48 kHz.
TEST(Report, LockedAndDriftOfASegment) {
    const struct {
        int lf, samples;
        bool locked;
        int64_t drift;
    } cases[] = {{0, 1940, true, 4 * 20}, {1, 1900, false, -4 * 20}, {1, 1920, false, 0}};
    for (const auto& c : cases) {
        auto f = ToneFrames(1, Stereo(0), 4);
        for (size_t i = 0; i < f.size(); ++i) {
            EncodeTone(f[i], 1, Stereo(0), c.samples, static_cast<int64_t>(i) * c.samples);
            PatchSourcePacks(f[i], 1, 0x80, static_cast<uint8_t>(c.lf << 7));
        }
        const Outcome r = Decode("locked_drift_" + std::to_string(c.samples), Concat(f));
        const auto& s = r.report["segments"][0];
        SCOPED_TRACE(std::to_string(c.samples) + " per frame, LF " + std::to_string(c.lf));
        EXPECT_EQ(s["locked"], c.locked);
        EXPECT_EQ(s["sample_frames"], 4 * c.samples);
        EXPECT_EQ(s["expected_sample_frames"], 4 * 1920);
        EXPECT_EQ(s["drift"], c.drift);
    }
}

TEST(Labels, TimecodeAndRecordingDateReachTheReport) {
    const Outcome r = Decode("labels", Concat(ToneFrames(1, Stereo(2), 3)));
    EXPECT_EQ(r.report["frame_list"][2]["timecode"], "00:00:00:02");
    EXPECT_EQ(r.report["frame_list"][0]["recorded"], "1970-01-01 00:00:00");
}

}  // namespace

namespace {

double Rms(const fixture::Sound& s, int channel, int64_t from) {
    double sum = 0;
    for (int64_t i = from; i < s.Frames(); ++i) sum += std::pow(s.samples[i * s.channels + channel], 2);
    return std::sqrt(sum / static_cast<double>(s.Frames() - from));
}

TEST(DeEmphasis, OnlyWhereThePacksSayEmphasisAndOnlyWhenAsked) {
    struct Case {
        double hz;
        double lowest, highest;  // de-emphasised RMS over plain RMS
    } cases[] = {{200, 0.97, 1.01}, {10000, 0.3, 0.45}};
    for (const auto& c : cases) {
        fixture::Audio a;
        a.smp = 0;
        a.hz = c.hz;
        auto f = fixture::ToneFrames(1, a, 10);
        for (auto& g : f) fixture::PatchSourcePacks(g, 4, 0x80, 0x00);  // EF 0: emphasis on
        const auto bytes = fixture::Concat(f);
        const fixture::Outcome plain = fixture::Decode("emphasis_plain", bytes);
        tessivox::stream::DecodeOptions o;
        o.deemphasis = true;
        const fixture::Outcome de = fixture::Decode("emphasis_de", bytes, o);
        EXPECT_EQ(plain.report["segments"][0]["emphasis"], true);
        EXPECT_EQ(plain.report["segments"][0]["deemphasised"], false);
        EXPECT_EQ(de.report["segments"][0]["deemphasised"], true);
        const double ratio = Rms(de.sounds[0], 0, 500) / Rms(plain.sounds[0], 0, 500);
        EXPECT_GT(ratio, c.lowest) << c.hz;
        EXPECT_LT(ratio, c.highest) << c.hz;
    }
    // Without EF 0 the flag changes nothing.
    fixture::Audio a;
    a.smp = 0;
    const auto bytes = fixture::Concat(fixture::ToneFrames(1, a, 3));
    tessivox::stream::DecodeOptions o;
    o.deemphasis = true;
    EXPECT_EQ(fixture::Decode("no_emphasis_plain", bytes).sounds[0].samples,
              fixture::Decode("no_emphasis_de", bytes, o).sounds[0].samples);
}

// Every kind of output gives each segment the loudness of the audio written,
// as one libebur128 state measures it, rounded as the report rounds: a
// resampled file gives every segment the file's.
TEST(Loudness, EveryOutputKindInTheReport) {
    const auto one = Concat(ToneFrames(1, Stereo(2), 60));
    const auto two = Concat(Join(ToneFrames(1, Stereo(2), 30), ToneFrames(1, Stereo(0), 30)));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        const char* ext;
        int resample;
    } cases[] = {{"wav", &one, ".wav", 0},          {"flac", &one, ".flac", 0},
                 {"aiff", &one, ".aiff", 0},        {"w64", &one, ".w64", 0},
                 {"resampled", &one, ".wav", 44100}, {"resampled_two", &two, ".flac", 48000}};
    auto rounded = [](double v) { return nlohmann::json(std::round(v * 100.0) / 100.0); };
    for (const Case& c : cases) {
        DecodeOptions o;
        o.output = Scratch(std::string("loudness_") + c.name + c.ext);
        o.resample = c.resample;
        const Outcome r = Decode(std::string("loudness_") + c.name, *c.bytes, o);
        ASSERT_EQ(r.sounds.size(), r.report["segments"].size()) << c.name;
        for (size_t i = 0; i < r.sounds.size(); ++i) {
            const Sound& s = r.sounds[i];
            const auto want = ReferenceLoudness(s.samples, s.channels, s.rate);
            const auto& got = r.report["segments"][i]["loudness"];
            ASSERT_TRUE(got.is_object()) << c.name;
            EXPECT_EQ(got["integrated"], rounded(want.integrated)) << c.name;
            EXPECT_EQ(got["range"], rounded(want.range)) << c.name;
            EXPECT_EQ(got["true_peak"], rounded(want.truePeak)) << c.name;
            EXPECT_EQ(got["max_momentary"], rounded(want.maxMomentary)) << c.name;
            EXPECT_EQ(got["max_short_term"], rounded(want.maxShortTerm)) << c.name;
        }
    }
}

}  // namespace
