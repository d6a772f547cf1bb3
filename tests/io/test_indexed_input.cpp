// Containers read by their demuxer's index: the chunks the frame search gives
// are those of the packets as they were written, whole or damaged DV, on every
// kind; an index that lies is refused at the open or handed back to the
// demuxer where the file's bytes contradict it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "stream/input/indexed_input.h"
#include "stream/input/input_chunks.h"
#include "stream/input/packet_index.h"
#include "io/container_chunks.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tessivox::stream;

using testfiles::ReadAll;
using testfiles::Sample;
using testfiles::Scratch;
using testfiles::WriteAll;

PacketIndex Index(std::vector<PacketIndex::Entry> entries, int64_t frames = 0, int header = 0) {
    PacketIndex index;
    index.entries = std::move(entries);
    index.frames = frames;
    index.chunkHeader = header;
    return index;
}

TEST(PacketIndex, FaultsOfEntriesFromTheFile) {
    constexpr int64_t F = 144000, File = 10 * F;
    struct Case {
        const char* name;
        PacketIndex index;
        const char* fault;  // "" when it can be read by
    } cases[] = {
        {"contiguous", Index({{0, F}, {F, F}, {2 * F, F}}, 3), ""},
        {"chunk headers before each", Index({{8, F}, {F + 16, F}}, 2, 8), ""},
        {"an empty packet", Index({{0, F}, {F, 0}, {F, F}}, 3), ""},
        {"more entries than frames", Index({{0, F}, {F, F}}, 1), ""},
        {"nothing", Index({}), "the index is empty"},
        {"fewer than the frames", Index({{0, F}, {F, F}}, 3), "lists 2 of the stream's 3"},
        {"negative size", Index({{0, F}, {F, -5}}), "entry 1 has a size"},
        {"too large", Index({{0, PacketIndex::MaxPacketBytes + 1}}), "entry 0 has a size"},
        {"past the end", Index({{0, F}, {File - F + 1, F}}), "entry 1 lies outside"},
        {"at a negative place", Index({{-8, F}}), "entry 0 lies outside"},
        {"before its chunk header's room", Index({{4, F}}, 1, 8), "entry 0 lies outside"},
        {"wrapping past the end", Index({{File, INT64_C(1) << 19}}), "entry 0 lies outside"},
        {"overlapping", Index({{0, F}, {F - 1, F}}), "entry 1 overlaps"},
        {"out of order", Index({{F, F}, {0, F}}), "entry 1 overlaps"},
        {"header over the packet before", Index({{8, F}, {F + 8 + 4, F}}, 2, 8), "entry 1 overlaps"},
        {"a wide gap, frames unknown", Index({{0, F}, {F + PacketIndex::MaxGap + 1, F}}), "entry 1 leaves a gap"},
        {"a wide gap, frames known", Index({{0, F}, {F + PacketIndex::MaxGap + 1, F}}, 2), ""},
        {"only empty packets", Index({{0, 0}, {8, 0}}), "no DV bytes"},
    };
    for (const Case& c : cases) {
        const std::string fault = c.index.Fault(File);
        if (*c.fault == 0) {
            EXPECT_EQ(fault, "") << c.name;
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
        }
    }
}

TEST(PacketIndex, BatchesEndAtTheByteLimitAndAtWideGaps) {
    constexpr int64_t F = 144000;
    const PacketIndex index =
        Index({{8, F}, {F + 16, F}, {2 * F + 24, F}, {3 * F + 24 + PacketIndex::MaxGap + 1 + 8, F}, {6 * F, F}}, 5, 8);
    struct Case {
        size_t first;
        int64_t maxBytes;
        size_t end;
    } cases[] = {
        {0, 3 * F + 24, 3}, {0, 3 * F + 23, 2}, {0, 1, 1}, {0, 100 * F, 3}, {3, 100 * F, 5}, {4, 1, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(index.BatchEnd(c.first, c.maxBytes), c.end) << c.first << " " << c.maxBytes;
    EXPECT_EQ(index.End(), 7 * F);
}

struct Seen {
    ChunkKind kind;
    int64_t offset, length;
    int system;
    bool dsfMismatch, assembled;
    int missing, missingAudio;
    size_t bytes;  // a hash of the frame's bytes
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{kind " << int(s.kind) << " at " << s.offset << " +" << s.length << " missing " << s.missing << "}";
}

struct Read {
    std::vector<Seen> chunks;
    int64_t bytes = 0;
};

Read Chunks(DvInput& in) {
    Read r;
    auto source = ChunksOf(in);
    for (Chunk c; source->Next(c);) {
        size_t hash = 0;
        if (c.bytes) {
            const size_t n = c.system ? 144000 : 120000;
            hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(c.bytes), n));
        }
        r.chunks.push_back(
            {c.kind, c.offset, c.length, c.system, c.dsfMismatch, c.assembled, c.missing.all, c.missing.audio, hash});
    }
    r.bytes = source->BytesRead();
    return r;
}

// Whole and damaged DV, in each kind of container: by the index, the chunks
// of the packets as the muxer wrote them, which the demuxer gives from AVI type
// 2 (the reference), QuickTime and Matroska. An AVI type 1 stream the demuxer
// cuts into frames of its own, and it gives up early on the damaged tape: the
// index gives every packet.
TEST(IndexedInput, GivesThePacketsAsWritten) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    struct Kind {
        const char* name;
        const char* muxOption;
        const char* extension;
        bool indexed;  // Matroska's cues name clusters, not packets
    } kinds[] = {
        {"avi_type2", "", ".avi", true},
        {"avi_type1", "--type1", ".avi", true},
        {"mov", "", ".mov", true},
        {"mkv", "", ".mkv", false},
    };
    // The damaged tape's bytes go into fixed-size packets, so its junk, holes
    // and cut blocks fall anywhere in them; "scratched" is the PAL sample with
    // DIF blocks overwritten inside the container file.
    for (const char* sample : {"ntsc-48k-stereo.dv", "pal-32k-stereo.dv", "tape-damaged.dv", "scratched"}) {
        const bool scratched = std::string(sample) == "scratched", damaged = std::string(sample) == "tape-damaged.dv";
        Read reference;
        for (const Kind& k : kinds) {
            const std::string name = std::string(sample) + "." + k.name, out = (dir / (name + k.extension)).string();
            const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + k.muxOption + " " +
                                    Sample(scratched ? "pal-32k-stereo.dv" : sample) + " " + out;
            ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
            if (scratched) {
                std::vector<uint8_t> file = ReadAll(out);
                const std::vector<uint8_t> raw = ReadAll(Sample("pal-32k-stereo.dv"));
                // Frame 3: 40 blocks of 0xFF from its 100th; frame 5: its header block zeroed.
                for (const auto& [frame, block, count, value] :
                     {std::tuple{3, 100, 40, 0xFF}, std::tuple{5, 0, 1, 0x00}}) {
                    const auto at = std::search(file.begin(), file.end(), raw.begin() + frame * 144000,
                                                raw.begin() + frame * 144000 + 4000);
                    ASSERT_NE(at, file.end()) << name;
                    std::fill_n(at + block * 80, count * 80, static_cast<uint8_t>(value));
                }
                WriteAll(out, file);
            }
            auto byIndex = DvInput::Open(out);
            auto byPackets = DvInput::Open(out, DvInput::Demux::ByPackets);
            const auto* indexed = dynamic_cast<const IndexedInput*>(byIndex.get());
            EXPECT_EQ(indexed != nullptr, k.indexed) << name;
            EXPECT_EQ(indexed ? indexed->TakenOverAt() : -1, -1) << name;
            EXPECT_EQ(dynamic_cast<const IndexedInput*>(byPackets.get()), nullptr) << name;
            const Read fromIndex = Chunks(*byIndex), fromPackets = Chunks(*byPackets);
            if (reference.chunks.empty()) reference = fromPackets;
            EXPECT_EQ(byIndex->Kind(), byPackets->Kind()) << name;
            EXPECT_FALSE(byIndex->Changed()) << name;
            EXPECT_EQ(fromIndex.chunks, reference.chunks) << name;
            EXPECT_EQ(fromIndex.bytes, reference.bytes) << name;
            if (std::string(k.name) == "avi_type1" && damaged) {
                EXPECT_LT(fromPackets.bytes, reference.bytes) << name;
            } else {
                EXPECT_EQ(fromPackets.chunks, reference.chunks) << name;
            }
        }
    }
}

// Index entries edited in the file: refused at the open when they cannot be
// (past the end, overlapping, out of order), handed to the demuxer from the
// packet where an AVI chunk or a frame between packets contradicts them, and
// read by when the demuxer reads by them too (QuickTime sample sizes). Each
// gives the chunks of the demuxer's packets.
TEST(IndexedInput, LyingIndexEntries) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    const auto le32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto be32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
    };
    const auto find = [](const std::vector<uint8_t>& f, const char* tag, bool last) {
        const std::string_view t(tag, 4);
        const std::string_view s(reinterpret_cast<const char*>(f.data()), f.size());
        return last ? s.rfind(t) : s.find(t);
    };
    // An idx1 entry is 16 bytes: tag, flags, offset, size.
    const auto idx1 = [&](std::vector<uint8_t>& f, int entry, int field) { return find(f, "idx1", true) + 8 + 16 * entry + 4 * field; };
    struct Case {
        const char* name;
        const char* muxOption;
        const char* extension;
        std::function<void(std::vector<uint8_t>&)> edit;
        int64_t takenOverAt;  // -2: refused at the open, -1: read by the index throughout
    } cases[] = {
        {"avi offset past the end", "", ".avi", [&](auto& f) { le32(f, idx1(f, 3, 2), 0x7FFFFFF0); }, -2},
        {"avi size over the next chunk", "", ".avi", [&](auto& f) { le32(f, idx1(f, 3, 3), 150000); }, -2},
        {"avi size short of its chunk", "", ".avi", [&](auto& f) { le32(f, idx1(f, 3, 3), 143000); }, 3},
        {"type 1 entries swapped", "--type1", ".avi",
         [&](auto& f) {
             for (int i = 0; i < 16; ++i) std::swap(f[idx1(f, 3, 0) + i], f[idx1(f, 4, 0) + i]);
         },
         -2},
        {"type 1 entry left out", "--type1", ".avi",
         [&](auto& f) {
             // The idx1 shrinks by one entry; the frame it named lies between packets.
             const size_t at = idx1(f, 5, 0), sizeAt = find(f, "idx1", true) + 4;
             f.erase(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + 16));
             le32(f, sizeAt, static_cast<uint32_t>(f.size() - sizeAt - 4));
             le32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         5},
        {"mov chunk offset past the end", "", ".mov", [&](auto& f) { be32(f, find(f, "stco", false) + 12 + 4, 0x7FFFFFF0); }, -2},
        {"mov chunks overlapping", "", ".mov",
         [&](auto& f) { be32(f, find(f, "stco", false) + 12 + 4, 36 + 6 * 144000); }, -2},
        {"mov samples smaller than their frames", "", ".mov",
         [&](auto& f) { be32(f, find(f, "stsz", false) + 8, 140000); }, -1},
    };
    for (const Case& c : cases) {
        const std::string whole = (dir / (std::string("whole") + c.extension)).string();
        const std::string mux =
            std::string(TESSIVOX_MUX_DV) + " " + c.muxOption + " " + Sample("pal-32k-stereo.dv") + " " + whole;
        ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
        std::vector<uint8_t> file = ReadAll(whole);
        c.edit(file);
        const std::string edited = (dir / (std::string(c.name) + c.extension)).string();
        WriteAll(edited, file);
        auto byIndex = DvInput::Open(edited);
        auto byPackets = DvInput::Open(edited, DvInput::Demux::ByPackets);
        const Read fromIndex = Chunks(*byIndex), fromPackets = Chunks(*byPackets);
        const auto* indexed = dynamic_cast<const IndexedInput*>(byIndex.get());
        EXPECT_EQ(indexed ? indexed->TakenOverAt() : -2, c.takenOverAt) << c.name;
        EXPECT_FALSE(fromPackets.chunks.empty()) << c.name;
        EXPECT_EQ(fromIndex.chunks, fromPackets.chunks) << c.name;
        EXPECT_EQ(fromIndex.bytes, fromPackets.bytes) << c.name;
    }
}

// A file cut after the open, inside a packet: the packets before the cut whole,
// that one up to it, nothing after, and the change told.
TEST(IndexedInput, FileCutWhileRead) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    const std::string avi = (dir / "cut.avi").string();
    const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + Sample("pal-32k-stereo.dv") + " " + avi;
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
    const auto size = static_cast<int64_t>(fs::file_size(avi));
    auto in = DvInput::Open(avi);
    ASSERT_NE(dynamic_cast<const IndexedInput*>(in.get()), nullptr);
    fs::resize_file(avi, 400000);
    std::vector<uint8_t> got;
    DvInput::Packet p;
    while (in->NextPacket(p)) got.insert(got.end(), p.data, p.data + p.size);
    const std::vector<uint8_t> raw = ReadAll(Sample("pal-32k-stereo.dv"));
    ASSERT_GT(got.size(), 2u * 144000);
    ASSERT_LT(got.size(), 3u * 144000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), raw.begin()));
    const auto change = in->Changed();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->atOpen, size);
    EXPECT_EQ(change->read, 400000);
    EXPECT_EQ(change->atEnd, 400000);
}

// The packets are read on a thread of their own into pooled blocks: the frames
// reach the search in stream order and stay whole, each block held, after the
// source is gone; a source given up early stops its thread.
TEST(IndexedInputThreads, BlocksHeldAfterTheSourceIsGone) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    const std::string avi = (dir / "held.avi").string();
    const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + Sample("pal-32k-stereo.dv") + " " + avi;
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
    const std::vector<uint8_t> raw = ReadAll(Sample("pal-32k-stereo.dv"));
    std::vector<Chunk> frames;
    {
        auto in = DvInput::Open(avi);
        ASSERT_NE(dynamic_cast<const IndexedInput*>(in.get()), nullptr);
        auto chunks = ChunksOf(*in);
        for (Chunk c; chunks->Next(c);) {
            ASSERT_EQ(c.kind, ChunkKind::Frame);
            ASSERT_TRUE(c.hold);
            frames.push_back(c);
        }
    }
    ASSERT_NO_FATAL_FAILURE(containerchunks::ExpectFramesOf(frames, raw));
    ASSERT_NO_FATAL_FAILURE(containerchunks::GiveUpAfterOneChunk(avi));
}

}  // namespace
