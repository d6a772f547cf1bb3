// Merges of damaged captures of one tape: the timeline of tape frames, the
// merged audio against the clean tape's, the counts that remain, and the
// audio DIF blocks of the merged DV stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "format/dif_layout.h"
#include "merge_fixture.h"
#include "format/system_layout.h"
#include "stream/analysis/census.h"
#include "stream/analysis/sample_merger.h"
#include "stream/input/stream_error.h"

namespace {

using namespace fixture;
using tessivox::stream::ErrorMode;
using tessivox::stream::MergeOptions;
using Captures = std::vector<std::vector<Frame>>;

TapeOptions MovingOptions() {
    TapeOptions t;
    t.audio.hz = 1013;  // a tone whose phase moves from frame to frame
    return t;
}

std::vector<Frame> Moving() { return Tape(MovingOptions()); }

std::vector<Frame> Slice(const std::vector<Frame>& f, size_t from, size_t to) {
    return {f.begin() + static_cast<ptrdiff_t>(from), f.begin() + static_cast<ptrdiff_t>(to)};
}

// The timeline where every input holds every tape frame.
std::vector<std::vector<int64_t>> Whole(int frames, int inputs) {
    std::vector<std::vector<int64_t>> t;
    for (int k = 0; k < frames; ++k) t.emplace_back(static_cast<size_t>(inputs), k);
    return t;
}

// The audio DIF blocks of every frame, bytes 3..79.
std::vector<uint8_t> AudioBlocks(const std::vector<uint8_t>& stream, int system) {
    const size_t size = system == 0 ? 120000 : 144000;
    std::vector<uint8_t> out;
    for (size_t at = 0; at + size <= stream.size(); at += size) {
        for (int s = 0; s < (system == 0 ? 10 : 12); ++s) {
            for (int k = 0; k < 9; ++k) {
                const auto* b = stream.data() + at + tessivox::AudioBlockOffset(s, k);
                out.insert(out.end(), b + 3, b + 80);
            }
        }
    }
    return out;
}

struct MergeCase {
    const char* name;
    std::function<std::vector<Frame>()> tape;
    // The captures, from the clean tape's frames.
    std::function<Captures(const std::vector<Frame>&)> captures;
    std::vector<std::vector<int64_t>> copies;
    // The tape frames the timeline holds, in order (empty: all).
    std::vector<int> tapeFrames;
    int64_t remaining = 0;  // invalid samples after the merge
    bool twelveBit = false;
    int64_t disagreements = -1;  // -1: not checked
    size_t window = 32;          // look-ahead of each capture
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merges : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merges, TimelineAudioCountsAndDv) {
    const MergeCase& c = GetParam();
    const std::vector<Frame> tape = c.tape();
    const int system = tape.front().size() == 120000 ? 0 : 1;
    MergeOptions o;
    o.errors = ErrorMode::Keep;
    o.window = c.window;
    const MergeOutcome m = Merge(c.name, c.captures(tape), o);
    EXPECT_EQ(m.Copies(), c.copies);
    std::vector<Frame> expected;
    if (c.tapeFrames.empty()) {
        expected = tape;
    } else {
        for (const int k : c.tapeFrames) expected.push_back(tape[static_cast<size_t>(k)]);
    }
    const std::vector<int16_t> clean = DecodedAudio(expected, ErrorMode::Keep);
    ASSERT_EQ(m.sound.samples.size(), clean.size());
    const int16_t code = c.twelveBit ? tessivox::stream::Invalid12 : tessivox::stream::Invalid16;
    int64_t differing = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        if (m.sound.samples[i] == clean[i]) continue;
        ++differing;
        EXPECT_EQ(m.sound.samples[i], code) << "sample " << i;
    }
    EXPECT_EQ(differing, c.remaining);
    EXPECT_EQ(m.report["summary"]["invalid_samples"].get<int64_t>(), c.remaining);
    EXPECT_EQ(m.result.Clean(), c.remaining == 0);
    if (c.disagreements >= 0) {
        EXPECT_EQ(m.report["summary"]["disagreements"].get<int64_t>(), c.disagreements);
    }
    // The merged DV carries the clean tape's audio DIF blocks wherever the merge made the audio whole.
    if (c.remaining == 0) {
        EXPECT_EQ(AudioBlocks(m.dv, system), AudioBlocks(Concat(expected), system));
    }
    // It decodes to the merged audio, the samples no copy held valid still carrying the error code.
    const std::vector<Frame> dvFrames = [&] {
        std::vector<Frame> f;
        const size_t size = system == 0 ? 120000 : 144000;
        for (size_t at = 0; at + size <= m.dv.size(); at += size) f.emplace_back(m.dv.begin() + at, m.dv.begin() + at + size);
        return f;
    }();
    const std::vector<int16_t> fromDv = DecodedAudio(dvFrames, ErrorMode::Keep);
    EXPECT_EQ(fromDv, m.sound.samples);
}

// 16-bit word w of audio DIF block k of frame sequence s.
void SetWord(Frame& f, int s, int k, int w, uint16_t v) {
    uint8_t* d = f.data() + tessivox::AudioBlockOffset(s, k) + 8 + 2 * w;
    d[0] = static_cast<uint8_t>(v >> 8);
    d[1] = static_cast<uint8_t>(v);
}

// The tape without its frames [from, to).
std::vector<Frame> Without(const std::vector<Frame>& tape, size_t from, size_t to) {
    std::vector<Frame> f = tape;
    f.erase(f.begin() + static_cast<ptrdiff_t>(from), f.begin() + static_cast<ptrdiff_t>(to));
    return f;
}

// The timeline of a tape of `frames` frames when capture k holds, in order,
// every tape frame but those in its ranges `lacks[k]` ({from, to}).
std::vector<std::vector<int64_t>> Lacking(int frames, const std::vector<std::vector<std::pair<int, int>>>& lacks) {
    std::vector<std::vector<int64_t>> t;
    std::vector<int64_t> next(lacks.size(), 0);
    for (int k = 0; k < frames; ++k) {
        std::vector<int64_t> row;
        for (size_t c = 0; c < lacks.size(); ++c) {
            bool lacked = false;
            for (const auto& [from, to] : lacks[c]) lacked = lacked || (k >= from && k < to);
            row.push_back(lacked ? -1 : next[c]++);
        }
        t.push_back(row);
    }
    return t;
}

TapeOptions Unlabelled(int frames) {
    TapeOptions t = MovingOptions();
    t.frames = frames;
    t.timecode = false;
    t.recorded = false;
    return t;
}

// Two recordings of `each` frames, the second from 00:00:00:00 again.
std::vector<Frame> TwoRecordings(int each, bool recorded) {
    TapeOptions t = MovingOptions();
    t.frames = each;
    t.recorded = recorded;
    std::vector<Frame> tape = Tape(t);
    t.scene = 1;
    const std::vector<Frame> second = Tape(t);
    tape.insert(tape.end(), second.begin(), second.end());
    return tape;
}

Captures Two(const std::vector<Frame>& tape, const std::function<void(std::vector<Frame>&, std::vector<Frame>&)>& damage) {
    std::vector<Frame> a = tape, b = tape;
    damage(a, b);
    return {a, b};
}

const MergeCase Cases[] = {
    {"disjoint_filled_sequences", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             FillSequence(a[2], 0, 0x8000);
             FillSequence(b[3], 7, 0x8000);
         });
     },
     Whole(12, 2), {}, 0},
    {"disjoint_scattered_codes", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             for (int s = 0; s < 12; s += 3) CodeWords(a[5], s, s % 9, 0, 5);
             for (int s = 1; s < 12; s += 4) CodeWords(b[5], s, 8, 30, 36);
         });
     },
     Whole(12, 2), {}, 0},
    {"lost_packs", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             LoseAllPacks(a[4]);
             LoseAllPacks(b[9]);
         });
     },
     Whole(12, 2), {}, 0},
    {"nulled_sequence_loses_to_sound_copy", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             FillSequence(a[6], 3, 0x0000);
             FillSequence(b[6], 8, 0x1234);
         });
     },
     Whole(12, 2), {}, 0},
    {"same_block_different_samples", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             CodeWords(a[1], 2, 4, 0, 18);
             CodeWords(b[1], 2, 4, 18, 36);
         });
     },
     Whole(12, 2), {}, 0},
    {"same_block_same_samples", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             CodeWords(a[1], 2, 4, 0, 10);
             CodeWords(b[1], 2, 4, 5, 10);
         });
     },
     Whole(12, 2), {}, 5},
    {"video_dropout_in_one_copy", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             VideoDropout(a[3], 0, 70, 0x00);
             VideoDropout(b[3], 20, 40, 0x5A);
             FillSequence(a[3], 1, 0x8000);
         });
     },
     Whole(12, 2), {}, 0},
    {"late_start_early_end", Moving,
     [](const auto& tape) { return Captures{Slice(tape, 3, 12), Slice(tape, 0, 8)}; },
     {{-1, 0}, {-1, 1}, {-1, 2}, {0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}, {5, -1}, {6, -1}, {7, -1}, {8, -1}},
     {},
     0},
    {"skipped_repeated_and_junk", Moving,
     [](const auto& tape) {
         std::vector<Frame> a = tape, b;
         a.erase(a.begin() + 5, a.begin() + 7);          // a deck that skipped two frames
         for (size_t k = 0; k < tape.size(); ++k) {
             b.push_back(tape[k]);
             if (k == 2) b.push_back(tape[k]);             // and one that repeated a frame
             if (k == 8) b.push_back(Frame(30000, 0x17));  // and junk
         }
         return Captures{a, b};
     },
     {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {-1, 6}, {-1, 7}, {5, 8}, {6, 9}, {7, 10}, {8, 11}, {9, 12}},
     {},
     0},
    {"timecode_reset_keeps_both_recordings",
     [] {
         // A second recording from 00:00:00:00 after the first.
         TapeOptions t = MovingOptions();
         t.frames = 6;
         std::vector<Frame> tape = Tape(t);
         t.scene = 1;
         const std::vector<Frame> second = Tape(t);
         tape.insert(tape.end(), second.begin(), second.end());
         return tape;
     },
     [](const auto& tape) { return Captures{Slice(tape, 0, 9), Slice(tape, 2, 12)}; },
     {{0, -1}, {1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {-1, 7}, {-1, 8}, {-1, 9}},
     {},
     0},
    {"bars_and_tone_by_timecode",
     [] {
         TapeOptions t;  // 1 kHz at 48 kHz: every frame's audio and picture alike
         t.still = true;
         return Tape(t);
     },
     [](const auto& tape) {
         std::vector<Frame> a = tape;
         a.erase(a.begin() + 4);
         return Captures{a, Slice(tape, 1, 12)};
     },
     {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {-1, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}},
     {},
     0},
    {"no_timecode_no_recording_date",
     [] {
         TapeOptions t = MovingOptions();
         t.timecode = false;
         t.recorded = false;
         return Tape(t);
     },
     [](const auto& tape) {
         std::vector<Frame> a = Slice(tape, 2, 12), b = tape;
         b.erase(b.begin() + 6);
         FillSequence(a[0], 4, 0x8000);
         return Captures{a, b};
     },
     {{-1, 0}, {-1, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, -1}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}},
     {},
     0},
    {"twelve_bit_four_channels",
     [] {
         TapeOptions t = MovingOptions();
         t.audio.smp = 2;
         t.audio.twelveBit = true;
         t.audio.secondPair = true;
         return Tape(t);
     },
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto& b) {
             FillGroups(a[2], [](int s) { return s == 1 || s == 8; }, 0x800);
             FillGroups(b[2], [](int s) { return s == 2; }, 0x800);
             LoseAllPacks(b[7]);
         });
     },
     Whole(12, 2), {}, 0, true},
    {"three_copies_one_valid_but_wrong", Moving,
     [](const auto& tape) {
         std::vector<Frame> a = tape, b = tape, c = tape;
         SetWord(b[4], 5, 2, 7, 0x1234);  // a valid sample that is wrong
         FillSequence(c[4], 5, 0x8000);
         CodeWords(a[8], 0, 0, 0, 36);
         return Captures{a, b, c};
     },
     Whole(12, 3), {}, 0, false, 1},
    {"two_disagreeing_copies_the_unfilled_block_wins", Moving,
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto&) { FillSequence(a[4], 5, 0x0101); });
     },
     // the sequence's 9 x 36 sample positions less the 4 past the frame's 1920 samples
     Whole(12, 2), {}, 0, false, 9 * 36 - 4},
    // Captures that lose their sync for longer than the look-ahead (4 frames
    // here, 32 in the last case) find their place again by content.
    {"skip_past_the_look_ahead_without_timecode", [] { return Tape(Unlabelled(24)); },
     [](const auto& tape) { return Captures{Without(tape, 6, 16), tape}; }, Lacking(24, {{{6, 16}}, {}}), {}, 0,
     false, -1, 4},
    {"skip_past_the_look_ahead_with_timecode",
     [] {
         TapeOptions t = MovingOptions();
         t.frames = 24;
         return Tape(t);
     },
     [](const auto& tape) { return Captures{Without(tape, 6, 16), tape}; }, Lacking(24, {{{6, 16}}, {}}), {}, 0,
     false, -1, 4},
    {"skips_in_both_past_the_look_ahead", [] { return Tape(Unlabelled(30)); },
     [](const auto& tape) {
         std::vector<Frame> a = Without(tape, 4, 12), b = Without(tape, 14, 22);
         FillSequence(a[2], 3, 0x8000);
         return Captures{a, b};
     },
     Lacking(30, {{{4, 12}}, {{14, 22}}}), {}, 0, false, -1, 4},
    {"damaged_timecode_past_the_look_ahead",
     [] {
         // The timecode runs backwards: it cannot tell which capture is ahead.
         TapeOptions t = MovingOptions();
         t.frames = 24;
         std::vector<Frame> tape = Tape(t);
         for (int k = 0; k < t.frames; ++k) {
             TapeOptions back = t;
             back.firstTimecode = 1000 - 2 * k;
             StampFrame(tape[static_cast<size_t>(k)], back, k);
         }
         return tape;
     },
     [](const auto& tape) { return Captures{Without(tape, 6, 16), tape}; }, Lacking(24, {{{6, 16}}, {}}), {}, 0,
     false, -1, 4},
    {"timecode_reset_skipped_across", [] { return TwoRecordings(12, false); },
     // The capture that skips from the first recording into the second comes first.
     [](const auto& tape) { return Captures{Without(tape, 8, 16), tape}; }, Lacking(24, {{{8, 16}}, {}}), {}, 0,
     false, -1, 4},
    {"long_dropout_without_timecode", [] { return Tape(Unlabelled(24)); },
     [](const auto& tape) {
         return Two(tape, [](auto& a, auto&) {
             for (size_t k = 6; k < 18; ++k) {  // picture, sound and subcode lost, the frames still there
                 VideoDropout(a[k], 0, 134, 0x00);
                 for (int s = 0; s < 12; ++s) {
                     FillSequence(a[k], s, 0x8000);
                     std::fill_n(a[k].begin() + 12000 * s + 80 + 3, 80 + 77, 0xFF);
                 }
             }
         });
     },
     Whole(24, 2), {}, 0, false, -1, 4},
    {"skip_past_the_default_look_ahead", [] { return Tape(Unlabelled(80)); },
     [](const auto& tape) { return Captures{Without(tape, 10, 50), tape}; }, Lacking(80, {{{10, 50}}, {}}), {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Captures, Merges, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Captures whose bytes the chain lost or garbled: the frame assembler keeps
// each frame a frame, its missing audio DIF blocks invalid, and the merge takes
// those samples from the other copy.
TEST(MergeAssembled, MissingBlocksComeFromTheOtherCopy) {
    const std::vector<Frame> tape = Moving();
    const int64_t f = 144000;
    const std::vector<std::vector<Damage>> damage = {
        {{Damage::Erase, 3 * f + 12000 * 4, 12000}},               // a DIF sequence of frame 3 lost
        {{Damage::Fill, 7 * f + 12000 * 9 + 480, 80 * 16 * 3, 0}},  // blocks of frame 7 nulled, IDs too
    };
    MergeOptions o;
    o.errors = ErrorMode::Keep;
    const MergeOutcome m = Merge("assembled", {tape, tape}, o, damage);
    EXPECT_EQ(m.Copies(), Whole(12, 2));
    EXPECT_EQ(m.sound.samples, DecodedAudio(tape, ErrorMode::Keep));
    EXPECT_EQ(m.report["summary"]["invalid_samples"], 0);
    EXPECT_EQ(AudioBlocks(m.dv, 1), AudioBlocks(Concat(tape), 1));
    EXPECT_GT(m.report["summary"]["invalid_samples_by_input"][0].get<int64_t>(), 0);
}

// The README's worked example, on the shipped captures.
TEST(MergeSample, TheWorkedExample) {
    MergeOptions o;
    o.inputs = {std::string(TESSIVOX_SAMPLES) + "/merge-a.dv", std::string(TESSIVOX_SAMPLES) + "/merge-b.dv"};
    o.output = Scratch("worked_example.wav");
    o.report = Scratch("worked_example.json");
    const tessivox::stream::MergeResult r = tessivox::stream::RunMerge(o);
    EXPECT_FALSE(r.Clean());
    std::ifstream in(o.report);
    const auto report = nlohmann::json::parse(in);
    const auto& summary = report["summary"];
    EXPECT_EQ(summary["invalid_samples_by_input"], nlohmann::json({1924, 40}));
    EXPECT_EQ(summary["invalid_samples"], 4);
    EXPECT_EQ(summary["disagreements"], 320);
    EXPECT_EQ(summary["frames_in_input"], nlohmann::json({7, 7}));
    ASSERT_EQ(summary["recapture"].size(), 1u);
    EXPECT_EQ(summary["recapture"][0]["first_timecode"], "00:00:00:06");
    const auto& frames = report["frame_list"];
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[0]["copies"], nlohmann::json::parse("[0, null]"));
    EXPECT_EQ(frames[7]["copies"], nlohmann::json::parse("[null, 6]"));
    EXPECT_EQ(frames[7]["chosen"], nlohmann::json::parse("[1, 1]"));
    EXPECT_EQ(frames[6]["invalid_samples"], nlohmann::json::parse("[4, 0]"));
    EXPECT_EQ(frames[3]["disagreements"], 320);
}

// Each capture read on a thread of its own: the same timeline, audio and report.
TEST(MergeThreads, FourWriteWhatOneWrites) {
    const std::vector<Frame> tape = Moving();
    std::vector<Frame> a = tape, b = Slice(tape, 2, 12);
    a.erase(a.begin() + 7);
    FillSequence(a[3], 2, 0x8000);
    CodeWords(b[4], 1, 1, 0, 4);
    MergeOptions o;
    const MergeOutcome one = Merge("threads_1", {a, b}, o);
    o.threads = 4;
    o.window = 4;
    const MergeOutcome four = Merge("threads_4", {a, b}, o);
    EXPECT_EQ(four.sound.samples, one.sound.samples);
    EXPECT_EQ(four.report["frame_list"], one.report["frame_list"]);
    EXPECT_EQ(four.dv, one.dv);
}

// A capture without timecode that skips past a look-ahead of 4 frames, read on
// threads: found again by content, the timeline one look-ahead of 32 gives.
TEST(MergeThreads, FourFindALostCaptureAsOneDoes) {
    const std::vector<Frame> tape = Tape(Unlabelled(24));
    const std::vector<Frame> a = Without(tape, 6, 16);
    MergeOptions o;
    const MergeOutcome one = Merge("lost_1", {a, tape}, o);
    o.threads = 4;
    o.window = 4;
    const MergeOutcome four = Merge("lost_4", {a, tape}, o);
    EXPECT_EQ(one.Copies(), Lacking(24, {{{6, 16}}, {}}));
    EXPECT_EQ(four.report["frame_list"], one.report["frame_list"]);
    EXPECT_EQ(four.sound.samples, one.sound.samples);
    EXPECT_EQ(four.dv, one.dv);
}

// MergeSamples on two or three copies of a few samples, one channel block:
// what wins where copies differ.
struct SampleCase {
    const char* name;
    std::vector<std::vector<int16_t>> copies;  // per copy, the first samples of a mono block
    std::vector<bool> filled;                  // per copy: its first audio DIF block filled
    std::vector<int16_t> merged;
    int64_t disagreements;
    int invalid;
};

class SampleMerges : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleMerges, EachSampleFromTheRightCopy) {
    using namespace tessivox::stream;
    const SampleCase& c = GetParam();
    Arrangement a;
    a.layout = tessivox::Layout::Mono16;
    a.system = 1;
    a.channels = 1;
    // The case's samples at positions 0 and 54 (one audio DIF block), then 1, 2 (blocks of their own).
    const int at[] = {0, 54, 1, 2};
    const int samples = 55;
    std::vector<Frame> frames;
    std::vector<std::vector<int16_t>> pcm;
    std::vector<MergeCopy> in;
    for (size_t k = 0; k < c.copies.size(); ++k) {
        Frame f(144000, 0);
        for (int b = 0; b < 54; ++b) {  // no audio DIF block filled but the first when asked
            uint8_t* d = f.data() + tessivox::LayoutFor(1).blockOffsets[b];
            for (int i = 0; i < 72; ++i) d[i] = static_cast<uint8_t>(i * 7 + b);
        }
        if (c.filled[k]) std::fill_n(f.data() + tessivox::LayoutFor(1).blockOffsets[0], 72, 0x11);
        frames.push_back(std::move(f));
        pcm.emplace_back(samples, 100);
        for (size_t i = 0; i < c.copies[k].size(); ++i) pcm.back()[at[i]] = c.copies[k][i];
    }
    for (size_t k = 0; k < c.copies.size(); ++k) in.push_back({static_cast<int>(k), pcm[k].data(), frames[k].data()});
    const MergedAudio m = MergeSamples(in, 1, a, samples, static_cast<int>(c.copies.size()));
    std::vector<int16_t> merged;
    for (size_t i = 0; i < c.merged.size(); ++i) merged.push_back(m.pcm[at[i]]);
    EXPECT_EQ(merged, c.merged);
    EXPECT_EQ(m.disagreements, c.disagreements);
    EXPECT_EQ(m.invalid, std::vector<int>{c.invalid});
}

constexpr int16_t X = tessivox::stream::Invalid16;

const SampleCase SampleCases[] = {
    {"holes_fill_each_other", {{X, 2, 3}, {1, X, 3}}, {false, false}, {1, 2, 3}, 0, 0},
    {"no_copy_valid", {{X, 2}, {X, 2}}, {false, false}, {X, 2}, 0, 1},
    {"majority_of_three", {{5, 2}, {5, 2}, {9, 2}}, {false, false, false}, {5, 2}, 1, 0},
    {"filled_block_loses", {{7, 2}, {1, 2}}, {true, false}, {1, 2}, 1, 0},
    {"two_filled_lose_to_one_sound", {{7, 2}, {7, 2}, {1, 2}}, {true, true, false}, {1, 2}, 1, 0},
    {"coded_block_loses_a_tie", {{4, X}, {6, 2}}, {false, false}, {6, 2}, 1, 0},
    {"coded_elsewhere_does_not_count", {{4, 2, X}, {6, 2, 3}}, {false, false}, {4, 2, 3}, 1, 0},
    {"tie_of_clean_blocks_keeps_the_first", {{4, 2}, {6, 2}}, {false, false}, {4, 2}, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Merge, SampleMerges, ::testing::ValuesIn(SampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Captures that cannot be merged, and outputs a merge must not make: a clear
// message, and nothing written.
TEST(MergeRefusals, NothingWritten) {
    using tessivox::stream::StreamError;
    const std::vector<Frame> pal = Moving();
    TapeOptions other = MovingOptions();
    other.scene = 5;
    const std::vector<Frame> ntsc = SampleFrames(0);
    struct Refusal {
        const char* name;
        Captures captures;
        const char* says;
    };
    const Refusal refusals[] = {
        {"systems", {pal, ntsc}, "different systems"},
        {"nothing_in_common", {Slice(pal, 0, 6), Tape(other)}, "share no tape frame"},
    };
    for (const Refusal& r : refusals) {
        const std::string wav = Scratch(std::string("refuse_") + r.name + ".wav");
        const std::string json = Scratch(std::string("refuse_") + r.name + ".json");
        std::filesystem::remove(wav);
        std::filesystem::remove(json);
        try {
            Merge(std::string("refuse_") + r.name, r.captures);
            ADD_FAILURE() << r.name << " merged";
        } catch (const StreamError& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::string("refuse_") + r.name + "-1.dv"), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(wav)) << r.name;
        EXPECT_FALSE(std::filesystem::exists(json)) << r.name;
    }
    MergeOptions o;
    o.inputs = {Scratch("refuse_systems-1.dv"), Scratch("refuse_systems-1.dv")};
    o.output = o.inputs[0];
    EXPECT_THROW(tessivox::stream::RunMerge(o), StreamError);
    o.inputs = {"-", "-"};
    o.output = Scratch("refuse_stdin.wav");
    EXPECT_THROW(tessivox::stream::RunMerge(o), StreamError);
}

}  // namespace
