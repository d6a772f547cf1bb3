// Frames are found by their header DIF block, so junk, a cut frame and a cut
// tail cost only themselves, and the next header decides a frame's size.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>

#include "dv_fixture.h"
#include "stream/input/block_reader.h"
#include "stream/input/frame_finder.h"

namespace {

using fixture::Frame;
using tessivox::stream::BlockReader;
using tessivox::stream::Chunk;
using tessivox::stream::ChunkKind;
using tessivox::stream::FrameFinder;

struct Found {
    ChunkKind kind;
    int64_t offset, length;
    int system;
    bool mismatch;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    const char* kinds[] = {"Frame", "Junk", "Truncated"};
    return os << kinds[static_cast<int>(f.kind)] << "@" << f.offset << "+" << f.length << " sys " << f.system
              << (f.mismatch ? " dsf-mismatch" : "");
}

std::vector<Found> FindAll(FrameFinder& finder);

// Reads in small uneven pieces, as a pipe would deliver them.
std::vector<Found> FindAll(const std::vector<uint8_t>& bytes) {
    size_t at = 0, piece = 0;
    FrameFinder finder([&](uint8_t* b, size_t n) {
        const size_t k = std::min({n, bytes.size() - at, size_t{7919} + 1000 * (piece++ % 50)});
        std::memcpy(b, bytes.data() + at, k);
        at += k;
        return k;
    });
    return FindAll(finder);
}

// The same stream held in memory, as a mapped file is.
std::vector<Found> FindAllInMemory(const std::vector<uint8_t>& bytes) {
    FrameFinder finder(bytes.data(), bytes.size());
    return FindAll(finder);
}

// Reads `bytes` in uneven pieces, as a pipe delivers them.
BlockReader::Reader Pieces(const std::vector<uint8_t>& bytes) {
    return [&bytes, at = size_t{0}, piece = size_t{0}](uint8_t* b, size_t n) mutable {
        const size_t k = std::min({n, bytes.size() - at, size_t{65521} + 4099 * (piece++ % 37)});
        std::memcpy(b, bytes.data() + at, k);
        at += k;
        return k;
    };
}

// The same stream read ahead into blocks, frames decoded where they were read.
std::vector<Found> FindAllInBlocks(const std::vector<uint8_t>& bytes) {
    BlockReader blocks(Pieces(bytes));
    FrameFinder finder(blocks);
    return FindAll(finder);
}

std::vector<Found> FindAll(FrameFinder& finder) {
    std::vector<Found> out;
    Chunk c;
    while (finder.Next(c)) {
        // A long junk run may come in pieces; what counts is that they join up.
        if (c.kind == ChunkKind::Junk && !out.empty() && out.back().kind == ChunkKind::Junk &&
            out.back().offset + out.back().length == c.offset) {
            out.back().length += c.length;
            continue;
        }
        out.push_back({c.kind, c.offset, c.length, c.kind == ChunkKind::Junk ? 0 : c.system, c.dsfMismatch});
    }
    return out;
}

constexpr int64_t N = 120000, P = 144000;

struct FinderCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::vector<Found> expected;
};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Frame& Pal(int i) {
    static const auto frames = fixture::SampleFrames(1);
    return frames[static_cast<size_t>(i)];
}
const Frame& Ntsc(int i) {
    static const auto frames = fixture::SampleFrames(0);
    return frames[static_cast<size_t>(i)];
}

void PrintTo(const FinderCase& c, std::ostream* os) { *os << c.name; }

class FrameFinding : public testing::TestWithParam<FinderCase> {};

TEST_P(FrameFinding, ReportsEveryByte) {
    const auto& c = GetParam();
    const auto bytes = c.make();
    EXPECT_EQ(FindAll(bytes), c.expected);
    EXPECT_EQ(FindAllInMemory(bytes), c.expected);
    EXPECT_EQ(FindAllInBlocks(bytes), c.expected);
}

const Found F625(int64_t at) { return {ChunkKind::Frame, at, P, 1, false}; }
const Found F525(int64_t at) { return {ChunkKind::Frame, at, N, 0, false}; }
const Found Junk(int64_t at, int64_t n) { return {ChunkKind::Junk, at, n, 0, false}; }

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameFinding,
    testing::Values(FinderCase{"clean",
                               [] {
                                   return Join({Pal(0), Pal(1), Pal(2)});
                               },
                               {F625(0), F625(P), F625(2 * P)}},
                    FinderCase{"mixed_systems",
                               [] {
                                   return Join({Ntsc(0), Pal(0), Ntsc(1)});
                               },
                               {F525(0), F625(N), F525(N + P)}},
                    FinderCase{"inserted_bytes",
                               [] {
                                   return Join({Pal(0), std::vector<uint8_t>(1000, 0x5A), Pal(1)});
                               },
                               {F625(0), Junk(P, 1000), F625(P + 1000)}},
                    FinderCase{"stray_byte_at_end",
                               [] {
                                   return Join({Pal(0), Pal(1), {0x00}});
                               },
                               {F625(0), F625(P), Junk(2 * P, 1)}},
                    FinderCase{"truncated_tail",
                               [] {
                                   return Join({Pal(0), std::vector<uint8_t>(Pal(1).begin(), Pal(1).begin() + 50000)});
                               },
                               {F625(0), {ChunkKind::Truncated, P, 50000, 1, false}}},
                    FinderCase{"header_blocks_then_the_end",
                               [] {
                                   // A frame start is 482 bytes: the first audio DIF block's ID is two.
                                   return Join({Pal(0), std::vector<uint8_t>(Pal(1).begin(), Pal(1).begin() + 481)});
                               },
                               {F625(0), Junk(P, 481)}},
                    FinderCase{"frame_start_then_the_end",
                               [] {
                                   return Join({Pal(0), std::vector<uint8_t>(Pal(1).begin(), Pal(1).begin() + 482)});
                               },
                               {F625(0), {ChunkKind::Truncated, P, 482, 1, false}}},
                    FinderCase{
                        "cut_by_next_header",
                        [] {
                            return Join({std::vector<uint8_t>(Pal(0).begin(), Pal(0).begin() + 70000), Pal(1), Pal(2)});
                        },
                        {{ChunkKind::Truncated, 0, 70000, 1, false}, F625(70000), F625(70000 + P)}},
                    FinderCase{"zeroed_frame",
                               [] {
                                   return Join({Pal(0), std::vector<uint8_t>(P, 0), Pal(2)});
                               },
                               {F625(0), Junk(P, P), F625(2 * P)}},
                    FinderCase{"labelled_625_but_120000_bytes",
                               [] {
                                   std::vector<uint8_t> s = Join({Ntsc(0), Ntsc(1), Ntsc(2)});
                                   for (int64_t f = 0; f < 3; ++f) s[static_cast<size_t>(f * N + 3)] |= 0x80;
                                   return s;
                               },
                               {{ChunkKind::Frame, 0, N, 0, true},
                                {ChunkKind::Frame, N, N, 0, true},
                                {ChunkKind::Frame, 2 * N, N, 0, true}}},
                    FinderCase{"long_junk_run",
                   [] { return Join({Pal(0), std::vector<uint8_t>(20'000'000, 0), Pal(1)}); },
                   {F625(0), Junk(P, 20'000'000), F625(P + 20'000'000)}},
        FinderCase{"frames_across_blocks",
                   [] {
                       std::vector<uint8_t> s;
                       for (int i = 0; i < 40; ++i) {
                           s.insert(s.end(), Pal(i % 10).begin(), Pal(i % 10).end());
                           if (i % 7 == 6) s.insert(s.end(), 333, 0x5A);
                       }
                       return s;
                   },
                   [] {
                       std::vector<Found> f;
                       int64_t at = 0;
                       for (int i = 0; i < 40; ++i) {
                           f.push_back(F625(at));
                           at += P;
                           if (i % 7 == 6) {
                               f.push_back(Junk(at, 333));
                               at += 333;
                           }
                       }
                       return f;
                   }()},
        FinderCase{"junk_before_first_frame",
                               [] {
                                   return Join({std::vector<uint8_t>(300000, 0xFF), Ntsc(0)});
                               },
                               {Junk(0, 300000), F525(300000)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame read into a block stays whole while held, however far the reading
// goes on: the block is reused only once every chunk in it is let go.
TEST(FrameFindingInBlocks, HeldFramesStayWhole) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 90; ++i) {
        bytes.insert(bytes.end(), Pal(i % 10).begin(), Pal(i % 10).end());
        if (i % 11 == 3) bytes.insert(bytes.end(), 1001, 0x00);
    }
    BlockReader blocks(Pieces(bytes));
    FrameFinder finder(blocks);
    std::vector<Chunk> held;
    Chunk c;
    // Every third frame is let go at once; the blocks of those alone come round again.
    for (int n = 0; finder.Next(c);) {
        if (c.kind != ChunkKind::Frame) continue;
        ASSERT_TRUE(c.hold);
        if (++n % 3 != 0) held.push_back(c);
    }
    ASSERT_GT(held.size(), 50u);
    for (const Chunk& h : held) {
        ASSERT_EQ(std::memcmp(h.bytes, bytes.data() + h.offset, static_cast<size_t>(h.length)), 0) << h.offset;
    }
}

// A read that waits (a pipe whose writer is silent) does not keep the reader
// from being destroyed: the interrupt ends it.
TEST(FrameFindingInBlocks, WaitingReadIsInterrupted) {
    std::mutex m;
    std::condition_variable cv;
    bool interrupted = false, reading = false;
    {
        BlockReader blocks(
            [&](uint8_t*, size_t) -> size_t {
                std::unique_lock<std::mutex> g(m);
                reading = true;
                cv.notify_all();
                cv.wait(g, [&] { return interrupted; });
                return 0;
            },
            [&] {
                std::lock_guard<std::mutex> g(m);
                interrupted = true;
                cv.notify_all();
            });
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return reading; });
    }
    EXPECT_TRUE(interrupted);
}

}  // namespace
