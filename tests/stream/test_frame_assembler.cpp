// Frames put together from their DIF blocks: each damage a capture chain does
// costs only the blocks it hit, junk is reported where it was put, and every
// block that survived reaches its frame unchanged, from memory and from a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "dv_fixture.h"
#include "format/dif_block_id.h"
#include "stream/input/frame_assembler.h"
#include "stream/pipelines/decode_pipeline.h"
#include "tessivox.h"

namespace {

using fixture::Damage;
using fixture::Frame;
using tessivox::stream::Chunk;
using tessivox::stream::ChunkKind;
using tessivox::stream::FrameAssembler;

struct Found {
    ChunkKind kind;
    int64_t offset, length;
    int system = 0;
    bool mismatch = false;
    int missing = 0, missingAudio = 0;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    const char* kinds[] = {"Frame", "Junk", "Truncated", "Lost"};
    os << kinds[static_cast<int>(f.kind)] << "@" << f.offset << "+" << f.length;
    if (f.kind != ChunkKind::Junk) os << " sys " << f.system;
    if (f.mismatch) os << " dsf-mismatch";
    if (f.missing) os << " missing " << f.missing << " (audio " << f.missingAudio << ")";
    return os;
}

constexpr int64_t N = 120000, P = 144000;

Found F(int64_t at, int64_t length = P, int missing = 0, int audio = 0) {
    return {ChunkKind::Frame, at, length, 1, false, missing, audio};
}
Found F525(int64_t at, bool mismatch = false) { return {ChunkKind::Frame, at, N, 0, mismatch}; }
Found Junk(int64_t at, int64_t n) { return {ChunkKind::Junk, at, n}; }
Found Lost(int64_t at) { return {ChunkKind::Lost, at, P, 1, false, 1800, 108}; }

// Audio DIF blocks among places [from, to) of a frame.
int AudioAmong(int from, int to) {
    int n = 0;
    for (int p = from; p < to; ++p) n += tessivox::KindAt(p % 150).section == tessivox::Section::Audio;
    return n;
}
Found Missing(int64_t at, int64_t length, int from, int to) {
    return F(at, length, to - from, AudioAmong(from, to));
}

struct AssemblyCase {
    const char* name;
    int system;  // 0: 525/60 16-bit stereo, 1: 625/50 16-bit stereo, 2: 625/50 12-bit pair
    int frames;
    std::vector<Damage> damage;
    std::vector<Found> expected;
    std::vector<size_t> numbers = {};  // the original frame of each frame found, when not 0, 1, 2...
};

void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<Frame>& Original(int system) {
    static const auto pal = fixture::ToneFrames(1, fixture::Audio{}, 6);
    static const auto ntsc = fixture::ToneFrames(0, fixture::Audio{}, 6);
    static const auto twelve = fixture::ToneFrames(1, fixture::Audio{2, true}, 6);
    return system == 0 ? ntsc : system == 1 ? pal : twelve;
}

// Every chunk, and for each frame (counting lost ones) that its audio DIF
// blocks are the original frame's where present and carry no pack where missing.
std::vector<Found> Assemble(FrameAssembler& a, const std::vector<Frame>& original, const std::vector<size_t>& numbers,
                            std::vector<std::string>& faults) {
    std::vector<Found> out;
    size_t frame = 0;
    Chunk c;
    while (a.Next(c)) {
        out.push_back({c.kind, c.offset, c.length, c.kind == ChunkKind::Junk ? 0 : c.system, c.dsfMismatch,
                       c.missing.all, c.missing.audio});
        if (c.kind == ChunkKind::Junk) continue;
        const size_t index = numbers.empty() ? frame : numbers[std::min(frame, numbers.size() - 1)];
        ++frame;
        if (c.kind != ChunkKind::Frame || index >= original.size()) continue;
        const Frame& want = original[index];
        for (int s = 0; s < tessivox::FrameBlocks(c.system) / 150; ++s) {
            for (int k = 0; k < 9; ++k) {
                const uint8_t* got = c.bytes + tessivox::AudioBlockOffset(s, k);
                if (c.missing.Audio(s, k)) {
                    if (got[3] != 0xFF) {
                        faults.push_back("frame " + std::to_string(index) + ": a missing block holds a pack");
                    }
                } else if (std::memcmp(got, want.data() + tessivox::AudioBlockOffset(s, k), 80) != 0) {
                    faults.push_back("frame " + std::to_string(index) + ": audio DIF block " + std::to_string(k) +
                                     " of sequence " + std::to_string(s) + " differs");
                }
            }
        }
    }
    return out;
}

// Reads `bytes` from their start as a pipe or a file gives them: at most
// `piece(call)` bytes on each call, as many as asked without it.
tessivox::stream::BlockReader::Reader ReadOf(const std::vector<uint8_t>& bytes,
                                             std::function<size_t(size_t call)> piece = {}) {
    return [&bytes, piece, at = size_t{0}, call = size_t{0}](uint8_t* b, size_t n) mutable {
        const size_t k = std::min({n, bytes.size() - at, piece ? piece(call++) : n});
        std::memcpy(b, bytes.data() + at, k);
        at += k;
        return k;
    };
}

class Assembly : public testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, EveryBlockInItsFrame) {
    const auto& c = GetParam();
    const auto& original = Original(c.system);
    std::vector<Frame> frames(original.begin(), original.begin() + c.frames);
    const auto bytes = fixture::Damaged(fixture::Concat(frames), c.damage);
    std::vector<std::string> faults;
    FrameAssembler inMemory(bytes.data(), bytes.size());
    EXPECT_EQ(Assemble(inMemory, original, c.numbers, faults), c.expected);
    EXPECT_EQ(inMemory.BytesRead(), static_cast<int64_t>(bytes.size()));
    FrameAssembler piped(ReadOf(bytes, [](size_t call) { return size_t{7919} + 1000 * (call % 50); }));
    EXPECT_EQ(Assemble(piped, original, c.numbers, faults), c.expected) << "read through a pipe";
    tessivox::stream::BlockReader blocks(ReadOf(bytes));
    FrameAssembler inBlocks(blocks);
    EXPECT_EQ(Assemble(inBlocks, original, c.numbers, faults), c.expected) << "read in blocks";
    for (const auto& f : faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, Assembly,
    testing::Values(
        AssemblyCase{"clean", 1, 3, {}, {F(0), F(P), F(2 * P)}},
        AssemblyCase{"header_hit_in_first_sequence", 1, 3, {{Damage::Xor, P + 1, 0, 0xFF}}, {F(0), F(P), F(2 * P)}},
        AssemblyCase{"header_hit_in_later_sequence",
                     1,
                     3,
                     {{Damage::Xor, P + 7 * 12000, 0, 0xFF}, {Damage::Xor, P + 7 * 12000 + 2, 0, 0x40}},
                     {F(0), F(P), F(2 * P)}},
        AssemblyCase{"header_of_first_frame_hit", 1, 2, {{Damage::Xor, 1, 0, 0xFF}}, {F(0), F(P)}},
        AssemblyCase{"dsf_flipped_625",
                     1,
                     3,
                     {{Damage::Xor, P + 3, 0, 0x80}},
                     {F(0), {ChunkKind::Frame, P, P, 1, true}, F(2 * P)}},
        AssemblyCase{"dsf_flipped_525", 0, 3, {{Damage::Xor, N + 3, 0, 0x80}}, {F525(0), F525(N, true), F525(2 * N)}},
        AssemblyCase{"zeros_over_two_frames_and_one_between",
                     1,
                     5,
                     {{Damage::Fill, P + 50000, 2 * P + 12000, 0}},
                     {F(0), Missing(P, P, 625, 1800), Lost(2 * P), Missing(3 * P, P, 0, 775), F(4 * P)}},
        AssemblyCase{"fill_over_blocks_of_one_frame",
                     1,
                     3,
                     {{Damage::Fill, P + 24000, 1600, 0xFF}},
                     {F(0), Missing(P, P, 300, 320), F(2 * P)}},
        AssemblyCase{"fill_frame_between_frames", 1, 3, {{Damage::Fill, P, P, 0}}, {F(0), Lost(P), F(2 * P)}},
        AssemblyCase{"bytes_inserted_on_block_boundary",
                     1,
                     3,
                     {{Damage::Insert, P + 50000, 777, 0x5A}},
                     {F(0), F(P, P + 777), Junk(P + 50000, 777), F(2 * P + 777)}},
        AssemblyCase{"bytes_inserted_off_block_boundary",
                     1,
                     3,
                     {{Damage::Insert, P + 50033, 777, 0x00}},
                     {F(0), F(P, P + 777), Junk(P + 50033, 777), F(2 * P + 777)}},
        AssemblyCase{"noise_inserted_on_block_boundary",
                     1,
                     3,
                     {{Damage::Noise, P + 50000, 777}},
                     {F(0), Missing(P, P + 777, 624, 625), Junk(P + 50000, 777), F(2 * P + 777)}},
        AssemblyCase{"noise_inserted_between_frames",
                     1,
                     3,
                     {{Damage::Noise, P, 1000}},
                     {F(0), Junk(P, 1000), F(P + 1000), F(2 * P + 1000)}},
        AssemblyCase{"hole_of_whole_blocks",
                     1,
                     3,
                     {{Damage::Erase, P + 72000, 4000}},
                     {F(0), Missing(P, P - 4000, 900, 950), F(2 * P - 4000)}},
        AssemblyCase{"hole_tearing_a_block",
                     1,
                     3,
                     {{Damage::Erase, P + 72040, 4030}},
                     {F(0), Missing(P, P - 4030, 900, 951), F(2 * P - 4030)}},
        AssemblyCase{"hole_in_12_bit_audio",
                     2,
                     3,
                     {{Damage::Erase, P + 24000, 12000}},
                     {F(0), Missing(P, P - 12000, 300, 450), F(2 * P - 12000)}},
        AssemblyCase{"fill_frame_between_525_frames",
                     0,
                     3,
                     {{Damage::Fill, N, N, 0xFF}},
                     {F525(0), {ChunkKind::Lost, N, N, 0, false, 1500, 90}, F525(2 * N)}},
        AssemblyCase{"cut_tail", 1, 3, {{Damage::Cut, 2 * P + 50000}}, {F(0), F(P), Missing(2 * P, 50000, 625, 1800)}},
        AssemblyCase{"cut_inside_a_block",
                     1,
                     3,
                     {{Damage::Cut, 2 * P + 50040}},
                     {F(0), F(P), Missing(2 * P, 50000, 625, 1800), Junk(2 * P + 50000, 40)}},
        AssemblyCase{"frames_missing_from_the_file",
                     1,
                     5,
                     {{Damage::Erase, P, 2 * P}},
                     {F(0), F(P), F(2 * P)},
                     {0, 3, 4}},
        AssemblyCase{"frame_cut_by_the_next",
                     1,
                     3,
                     {{Damage::Erase, P + 70000, P - 70000}},
                     {F(0), Missing(P, 70000, 875, 1800), F(P + 70000)}},
        AssemblyCase{"junk_before_and_after",
                     0,
                     2,
                     {{Damage::Insert, 0, 300000, 0xFF}, {Damage::Insert, 300000 + 2 * N, 33, 0x00}},
                     {Junk(0, 300000), F525(300000), F525(300000 + N), Junk(300000 + 2 * N, 33)}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Collected : tessivox::stream::SampleSink {
    std::vector<int16_t> pcm;
    int channels = 0;
    void Write(int, int c, const int16_t* interleaved, int64_t frames) override {
        channels = c;
        pcm.insert(pcm.end(), interleaved, interleaved + frames * c);
    }
};

// The whole decode of each damaged stream: one unit of audio per frame the
// file holds, each the library's decode (with its concealment) of the frame's
// surviving audio DIF blocks, missing ones carrying the invalid code; lost
// frames silence.
TEST_P(Assembly, DecodesTheSurvivingBlocks) {
    const auto& c = GetParam();
    const auto& original = Original(c.system);
    std::vector<Frame> frames(original.begin(), original.begin() + c.frames);
    const auto bytes = fixture::Damaged(fixture::Concat(frames), c.damage);
    std::vector<int16_t> want;
    int64_t count = 0, junk = 0;
    FrameAssembler a(bytes.data(), bytes.size());
    Chunk chunk;
    while (a.Next(chunk)) {
        if (chunk.kind == ChunkKind::Junk) {
            ++junk;
            continue;
        }
        const size_t index = c.numbers.empty() ? static_cast<size_t>(count) : c.numbers[static_cast<size_t>(count)];
        ++count;
        Frame ref = original[index];
        for (int s = 0; s < fixture::FrameSequences(ref); ++s) {
            for (int k = 0; k < 9; ++k) {
                if (!chunk.missing.Audio(s, k)) continue;
                uint8_t* data = ref.data() + tessivox::AudioBlockOffset(s, k) + 8;
                for (int i = 0; i < 72; ++i) {
                    data[i] = c.system == 2 ? (i % 3 == 2 ? 0x00 : 0x80) : (i % 2 == 0 ? 0x80 : 0x00);
                }
            }
        }
        int16_t pcm[DV_AUDIO_DEC_PCM_BYTES / 2];
        DV_AudioParam p{};
        ASSERT_EQ(DV_AudioDec(original[index].data(), pcm, &p), DV_AUDIO_OK);
        if (chunk.kind == ChunkKind::Lost) {
            want.insert(want.end(), static_cast<size_t>(2 * p.samples), 0);
            continue;
        }
        p = DV_AudioParam{};
        ASSERT_EQ(DV_AudioDec(ref.data(), pcm, &p), DV_AUDIO_OK);
        want.insert(want.end(), pcm, pcm + 2 * p.samples);
    }
    tessivox::stream::DecodeOptions o;
    o.input = c.name;
    Collected sink;
    const auto r = tessivox::stream::DecodeMemory(bytes.data(), bytes.size(), o, nullptr, sink);
    EXPECT_EQ(r.facts.frames, count);
    EXPECT_EQ(r.facts.byStatus[static_cast<int>(tessivox::stream::FrameStatus::Junk)], junk);
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].frames, count);
    EXPECT_EQ(r.segments[0].sampleFrames, static_cast<int64_t>(want.size() / 2));
    ASSERT_EQ(sink.pcm.size(), want.size());
    size_t wrong = 0, first = want.size();
    for (size_t i = 0; i < want.size(); ++i) {
        if (sink.pcm[i] != want[i] && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at sample frame " << first / 2;
}

// Read in blocks, a frame across two blocks is whole, and damage where one
// block ends is found as it is in memory.
TEST(Assembly, BlocksJoinAcrossReads) {
    const auto& original = Original(1);
    std::vector<Frame> frames;
    for (int i = 0; i < 40; ++i) frames.push_back(original[static_cast<size_t>(i) % original.size()]);
    const int64_t edge = int64_t{4} << 20;
    const auto bytes = fixture::Damaged(fixture::Concat(frames), {{Damage::Noise, edge - 300, 777},
                                                                  {Damage::Erase, edge + 2 * P, 4000},
                                                                  {Damage::Fill, edge - 3 * P, 2 * P, 0}});
    std::vector<std::string> faults;
    FrameAssembler inMemory(bytes.data(), bytes.size());
    const std::vector<Found> want = Assemble(inMemory, {}, {}, faults);
    tessivox::stream::BlockReader blocks(ReadOf(bytes));
    FrameAssembler inBlocks(blocks);
    Chunk c;
    std::vector<Found> got;
    while (inBlocks.Next(c)) {
        got.push_back({c.kind, c.offset, c.length, c.kind == ChunkKind::Junk ? 0 : c.system, c.dsfMismatch,
                       c.missing.all, c.missing.audio});
        if (c.kind == ChunkKind::Frame && !c.assembled) {
            EXPECT_TRUE(c.hold) << "frame at " << c.offset;
            EXPECT_EQ(std::memcmp(c.bytes, bytes.data() + c.offset, static_cast<size_t>(c.length)), 0);
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::count_if(want.begin(), want.end(), [](const Found& f) { return f.kind == ChunkKind::Lost; }), 1);
    EXPECT_EQ(inBlocks.BytesRead(), static_cast<int64_t>(bytes.size()));
}

TEST(Assembly, LongJunkComesInPiecesAndFramesAfterIt) {
    const auto& original = Original(1);
    std::vector<uint8_t> bytes = fixture::Concat({original[0]});
    bytes.resize(bytes.size() + 40'000'000, 0);
    bytes.insert(bytes.end(), original[1].begin(), original[1].end());
    FrameAssembler a(bytes.data(), bytes.size());
    Chunk c;
    std::vector<Found> got;
    while (a.Next(c)) {
        if (c.kind == ChunkKind::Junk && !got.empty() && got.back().kind == ChunkKind::Junk &&
            got.back().offset + got.back().length == c.offset) {
            EXPECT_LE(c.length, FrameAssembler::MaxGap + P);
            got.back().length += c.length;
            continue;
        }
        got.push_back({c.kind, c.offset, c.length, c.kind == ChunkKind::Junk ? 0 : c.system});
    }
    EXPECT_EQ(got, (std::vector<Found>{F(0), Junk(P, 40'000'000), F(P + 40'000'000)}));
}

}  // namespace
