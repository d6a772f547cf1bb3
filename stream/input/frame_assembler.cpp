#include "stream/input/frame_assembler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tessivox::stream {
namespace {

constexpr int64_t B = DifBlockBytes;
constexpr size_t Window = 32 * static_cast<size_t>(System625::FrameBytes);
// In-place blocks whose IDs are damaged are taken as their frame's when no more
// than this many lie between blocks that name the places around them.
constexpr int MaxDamagedRun = 4;
constexpr int64_t SearchPiece = int64_t{64} << 10;
// An in-place frame is copied before the search for the next block reaches this
// far past its start, so what the window carries from block to block stays
// within a read block's headroom.
constexpr int64_t MaxInPlaceSpan = int64_t{128} << 10;

int64_t FrameBytesOf(int system) { return B * FrameBlocks(system); }

// 80 bytes of one value: fill written where blocks were, never a block.
bool IsFill(const uint8_t* b) { return std::memcmp(b, b + 1, B - 1) == 0; }

// Whether a block with place `b` may come right after one with place `a`.
bool Follows(int a, int b) { return b == a + 1 || (b == 0 && (a == FrameBlocks(0) - 1 || a == MaxFrameBlocks - 1)); }

// Whether blocks [from, to) of `p` carry the IDs of their places.
bool Matches(const uint8_t* p, int from, int to) {
    // The IDs are a block apart, each on a cache line of its own: the lines a
    // few blocks on are asked for while these are checked.
    constexpr int Ahead = 16;
    uint32_t acc = 0;
    for (int k = from; k < to; ++k) {
        const uint8_t* b = p + B * k;
        if (k + Ahead < to) __builtin_prefetch(b + B * Ahead);
        const uint32_t w = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
        acc |= (w ^ IdWords[static_cast<size_t>(k)]) & IdMask;
    }
    return acc == 0;
}

// A block at `p` with `place` followed by one or two blocks whose places follow
// it (two unless the stream ends first).
bool ChainAt(const uint8_t* p, int place, size_t avail) {
    if (avail < 2 * B) return false;
    const int next = PlaceOf(p + B);
    if (next < 0 || !Follows(place, next)) return false;
    if (avail < 3 * B) return true;
    const int third = PlaceOf(p + 2 * B);
    return third >= 0 && Follows(next, third);
}

// Whether the 64 bytes at `p` repeat 80 bytes later: then no block starting at
// any of the first 62 is followed by one whose place follows it (fill, sparse
// files, long junk runs are skipped this way).
bool RepeatsAfterBlock(const uint8_t* p) {
    uint64_t diff = 0;
    for (int w = 0; w < 8; ++w) {
        uint64_t a, b;
        std::memcpy(&a, p + 8 * w, 8);
        std::memcpy(&b, p + B + 8 * w, 8);
        diff |= a ^ b;
    }
    return diff == 0;
}

}  // namespace

FrameAssembler::FrameAssembler(Reader read) : window_(std::move(read), Window) {}

FrameAssembler::FrameAssembler(const uint8_t* data, size_t size) : window_(data, size) {}

FrameAssembler::FrameAssembler(BlockReader& blocks) : window_(blocks) {}

bool FrameAssembler::Next(Chunk& chunk) {
    while (ready_.empty() && !done_) Step();
    if (ready_.empty()) return false;
    chunk = ready_.front();
    ready_.pop_front();
    if (chunk.kind == ChunkKind::Frame && !chunk.assembled) {
        chunk.bytes = window_.At(chunk.offset);
        chunk.hold = window_.Hold();
        // Read blocks that had to be joined in a buffer of the window's own: like an assembled frame.
        if (window_.FromBlocks() && !chunk.hold) chunk.assembled = true;
    }
    return true;
}

void FrameAssembler::Step() {
    int64_t keep = pos_;
    if (cur_.active && !cur_.copied) keep = std::min(keep, cur_.start);
    if (lastBlock_ >= 0) keep = std::min(keep, lastBlock_);
    window_.Drop(keep);
    if (!known_) {
        StartUnlocked();
        return;
    }
    if (!cur_.active && expect_ == 0 && TryWhole()) return;
    Walk();
}

bool FrameAssembler::TryWhole() {
    const size_t have = window_.Ensure(pos_, static_cast<size_t>(FrameBytesOf(1) + B));
    const int64_t short525 = FrameBytesOf(0);
    if (static_cast<int64_t>(have) < short525) return false;
    const uint8_t* p = window_.At(pos_);
    if (IsFill(p) || !Matches(p, 0, FrameBlocks(0))) return false;
    const int dsf = p[HeaderDsfByte] >> 7;
    const bool more = static_cast<int64_t>(have) >= short525 + B;
    const int after = more ? PlaceOf(p + short525) : -1;
    int system = 0;
    if (static_cast<int64_t>(have) >= FrameBytesOf(1) && after == FrameBlocks(0) &&
        Matches(p, FrameBlocks(0), MaxFrameBlocks)) {
        system = 1;
    } else if (after >= FrameBlocks(0) || (dsf == 1 && after != 0)) {
        return false;  // the frame goes on past 1500 blocks, damaged, or its end is not clear
    }
    Chunk c;
    c.kind = ChunkKind::Frame;
    c.offset = pos_;
    c.length = FrameBytesOf(system);
    c.system = system;
    c.dsfMismatch = dsf != system;
    ready_.push_back(c);
    prevSystem_ = system;
    pos_ += c.length;
    floor_ = pos_;
    expect_ = 0;
    return true;
}

void FrameAssembler::StartUnlocked() {
    // Nothing known lies before: the run is junk whatever it holds, so it is not measured.
    const Search s = Locate(pos_, INT64_MAX);
    if (s.what != Search::Block) {
        EndAt(pos_, s);
        return;
    }
    const int back = RunStart(pos_, s.at, s.place);
    const int64_t at = s.at - B * back;
    PushJunk(pos_, at - pos_, false);
    floor_ = at;
    pos_ = at;
    known_ = true;
    expect_ = s.place - back;
}

int FrameAssembler::RunStart(int64_t floor, int64_t at, int place) {
    int back = 0;
    for (int j = 1; j <= std::min(place, MaxDamagedRun + 2) && at - B * j >= floor; ++j) {
        if (window_.Ensure(at - B * j, B) < static_cast<size_t>(B)) break;
        const uint8_t* p = window_.At(at - B * j);
        if (IsFill(p)) break;
        if (PlaceOf(p) == place - j) back = j;
    }
    // A header block whose ID is damaged, right before the rest of its sequence.
    if ((place - back) % BlocksPerSequence == 1 && at - B * (back + 1) >= floor &&
        window_.Ensure(at - B * (back + 1), B) == static_cast<size_t>(B) && !IsFill(window_.At(at - B * (back + 1)))) {
        ++back;
    }
    return back;
}

void FrameAssembler::Walk() {
    for (;;) {
        if (cur_.active && expect_ == MaxFrameBlocks) {
            Finish(1);
            expect_ = 0;
            return;
        }
        const size_t have = window_.Ensure(pos_, 3 * B);
        if (have < static_cast<size_t>(B)) {
            if (cur_.active) Finish(EndGuess());
            PushJunk(pos_, static_cast<int64_t>(have), false);
            pos_ += static_cast<int64_t>(have);
            done_ = true;
            return;
        }
        const uint8_t* p = window_.At(pos_);
        const int place = PlaceOf(p);
        const bool fill = IsFill(p);
        if (!fill && place >= 0 && place == expect_) {
            Accept(pos_, place, false);
            pos_ += B;
            expect_ = place + 1;
            continue;
        }
        gapByte_ = p[0];
        if (!fill && place >= 0 && ChainAt(p, place, have)) {
            Search s;
            s.what = Search::Block;
            s.at = pos_;
            s.place = place;
            Gap(pos_, s);
            return;
        }
        const int run = DamagedRun(pos_, expect_);
        if (run > 0) {
            for (int i = 0; i < run; ++i) Accept(pos_ + B * i, expect_ + i, true);
            pos_ += B * run;
            expect_ += run;
            continue;
        }
        // The alignment is lost: find the next run of blocks, from just after the
        // start of the last block (which may itself have been torn).
        const bool after = cur_.active && lastBlock_ == pos_ - B;
        if (after) std::memcpy(lastBytes_, window_.At(lastBlock_), B);
        const Search s = Locate(after ? lastBlock_ + 1 : pos_ + 1, pos_);
        if (s.what != Search::Block) {
            EndAt(pos_, s);
            return;
        }
        if (s.at < pos_) {
            // The block found starts inside the last one: that one was torn.
            const int64_t torn = lastBlock_;
            if (cur_.count > 1) {
                Unmark();
                expect_ = lastPlace_;
            } else {
                cur_.active = false;  // a frame of that one block was no frame
                cur_.junk.clear();
                lastBlock_ = -1;
            }
            Gap(torn, s);
            return;
        }
        Gap(pos_, s);
        return;
    }
}

int FrameAssembler::DamagedRun(int64_t at, int want) {
    const size_t have = window_.Ensure(at, static_cast<size_t>((MaxDamagedRun + 1) * B));
    const uint8_t* p = window_.At(at);
    for (int j = 1; j <= MaxDamagedRun && static_cast<size_t>((j + 1) * B) <= have; ++j) {
        if (IsFill(p + B * (j - 1))) return 0;
        if (Continues(want, j, PlaceOf(p + B * j))) return j;
    }
    return 0;
}

bool FrameAssembler::Continues(int want, int ahead, int place) const {
    if (place < 0) return false;
    const int p = want + ahead;
    if (p < MaxFrameBlocks && place == p) return true;
    return place == 0 && (p == MaxFrameBlocks || (p == FrameBlocks(0) && cur_.active && cur_.maxSequence < 10));
}

void FrameAssembler::Accept(int64_t at, int place, bool damaged) {
    if (!cur_.active) {
        cur_.active = true;
        cur_.origin = at - B * place;
        cur_.start = std::max(cur_.origin, floor_);
        cur_.end = at;
        cur_.hint = -1;
        cur_.maxSequence = -1;
        cur_.count = 0;
        cur_.inPlace = true;
        cur_.copied = false;
        cur_.present.reset();
        cur_.junk.clear();
    }
    if (place == 0 && !damaged) cur_.hint = window_.At(at)[HeaderDsfByte] >> 7;
    if (cur_.inPlace && at != cur_.origin + B * place) {
        CopyFrame();
        cur_.inPlace = false;
    }
    if (cur_.copied) std::memcpy(cur_.buffer.data() + B * place, window_.At(at), B);
    cur_.present.set(static_cast<size_t>(place));
    ++cur_.count;
    cur_.maxSequence = std::max(cur_.maxSequence, place / BlocksPerSequence);
    cur_.end = at + B;
    lastBlock_ = at;
    lastPlace_ = place;
}

void FrameAssembler::Unmark() {
    cur_.present.reset(static_cast<size_t>(lastPlace_));
    --cur_.count;
    cur_.end = lastBlock_;
    lastBlock_ = -1;
}

FrameAssembler::Search FrameAssembler::Locate(int64_t from, int64_t gapStart) {
    Search s;
    bool counting = true;
    for (int64_t i = from;;) {
        if (cur_.active && !cur_.copied && i + SearchPiece + 4 * B - cur_.start > MaxInPlaceSpan) CopyFrame();
        int64_t keep = i - B * (MaxDamagedRun + 4);  // a run found may begin a few blocks back
        if (cur_.active && !cur_.copied) keep = std::min(keep, cur_.start);
        window_.Drop(keep);
        const size_t have = window_.Ensure(i, static_cast<size_t>(SearchPiece + 3 * B));
        const bool last = have < static_cast<size_t>(SearchPiece + 3 * B);
        if (have < static_cast<size_t>(2 * B)) {
            s.what = Search::End;
            s.at = i + static_cast<int64_t>(have);
            return s;
        }
        const uint8_t* p = window_.At(i);
        const size_t stop = last ? have - 2 * B + 1 : static_cast<size_t>(SearchPiece);
        for (size_t k = 0; k < stop; ++k) {
            if (counting && i + static_cast<int64_t>(k) >= gapStart) {
                if (p[k] == gapByte_) {
                    ++s.run;
                } else {
                    counting = false;
                }
            } else if ((!counting || i + static_cast<int64_t>(k) + 62 <= gapStart) && k + B + 64 <= have &&
                       RepeatsAfterBlock(p + k)) {
                k += 61;  // none of the 62 IDs from here differs from the one a block later
                continue;
            }
            const int place = PlaceOf(p + k);
            if (place >= 0 && ChainAt(p + k, place, have - k)) {
                s.what = Search::Block;
                s.at = i + static_cast<int64_t>(k);
                s.place = place;
                return s;
            }
        }
        i += static_cast<int64_t>(stop);
        if (last) {
            s.what = Search::End;
            s.at = i + static_cast<int64_t>(have - stop);
            return s;
        }
        if (i - from >= MaxGap) {
            s.what = Search::Limit;
            s.at = i;
            return s;
        }
    }
}

void FrameAssembler::Gap(int64_t gapStart, const Search& found) {
    if (!cur_.active) {
        GapBetweenFrames(gapStart, found);
        return;
    }
    const int64_t length = found.at - gapStart;
    const int next = found.place;
    const int e = expect_;
    const int pref = Preferred();
    // Fill may have begun inside the last block. Only an audio DIF block's tail
    // matters, and most other blocks end in 0xFF anyway.
    auto fillTear = [&] {
        const bool audio = KindAt(lastPlace_ % BlocksPerSequence).section == Section::Audio;
        if (length > 0 && lastBlock_ == gapStart - B && cur_.count > 1 && audio && lastBytes_[B - 1] == gapByte_ &&
            lastBytes_[B - 2] == gapByte_) {
            Unmark();
        }
    };
    auto resume = [&] {
        pos_ = found.at;
        expect_ = next;
    };
    // Blocks missing inside the frame: a hole, or fill no longer than their room.
    if (next >= e) {
        const int64_t room = B * (next - e);
        if (length == 0 || (room > 0 && length < room + B)) {
            fillTear();
            resume();
            return;
        }
    }
    // The frame ends in the run; the run holds its tail, whole frames, and the next one's head.
    for (const int system : {pref, 1 - pref}) {
        if (system == 0 && (cur_.maxSequence >= 10 || e > FrameBlocks(0))) continue;
        const int64_t tail = B * (FrameBlocks(system) - e), room = tail + B * next, frame = FrameBytesOf(system);
        if (length <= room - B) continue;
        const int64_t lost = (length - room + frame / 2) / frame;
        if (std::llabs(length - room - lost * frame) >= B) continue;
        fillTear();
        cur_.end = std::max(cur_.end, gapStart + tail);  // the fill over its tail is the frame's
        Finish(system);
        PushLost(gapStart + tail, system, lost);
        resume();
        return;
    }
    // Junk inside the frame: the blocks after it are still the frame's.
    if (next >= e) {
        const int64_t at = SplitOrTear(gapStart, length, found.run);
        PushJunk(at, length, true);
        resume();
        return;
    }
    const int64_t tail = B * (FrameBlocks(pref) - std::min(e, FrameBlocks(pref)));
    if (length < tail + B * next + B) {
        fillTear();
        cur_.end = std::max(cur_.end, gapStart + std::min(length, tail));
        Finish(pref);
    } else {
        const int64_t at = SplitOrTear(gapStart, length, found.run);
        Finish(pref);
        const int back = RunStart(gapStart, found.at, next);
        PushJunk(at, length - B * back, false);
        pos_ = found.at - B * back;
        expect_ = next - back;
        return;
    }
    resume();
}

void FrameAssembler::GapBetweenFrames(int64_t gapStart, const Search& found) {
    const int64_t length = found.at - gapStart;
    const int next = found.place;
    pos_ = found.at;
    expect_ = next;
    if (prevSystem_ >= 0) {
        const int64_t head = B * next, frame = FrameBytesOf(prevSystem_);
        if (length > head - B) {
            const int64_t lost = (length - head + frame / 2) / frame;
            if ((lost > 0 || head > 0) && std::llabs(length - head - lost * frame) < B) {
                PushLost(gapStart, prevSystem_, lost);
                return;
            }
        }
        if (head > 0 && length < head + B) return;  // the next frame's head is missing
    }
    const int back = RunStart(gapStart, found.at, next);
    pos_ = found.at - B * back;
    expect_ = next - back;
    PushJunk(gapStart, pos_ - gapStart, false);
}

int64_t FrameAssembler::SplitOrTear(int64_t gapStart, int64_t length, int64_t run) {
    if (length <= 0 || lastBlock_ != gapStart - B || cur_.count <= 1) return gapStart;
    // Junk of one value inserted at byte k of the last block: bytes k.. of the
    // block and the gap then hold `length` equal bytes, and the block's tail
    // follows them. Any such k gives the same block.
    int64_t equal = run;
    uint8_t after = gapByte_;
    for (int k = static_cast<int>(B); k >= 3; --k) {
        if (k < B) {
            equal = lastBytes_[k] == after ? equal + 1 : 1;
            after = lastBytes_[k];
        }
        if (equal < length) continue;
        if (k < B) {
            uint8_t block[B];
            std::memcpy(block, lastBytes_, static_cast<size_t>(k));
            window_.Ensure(gapStart - B + k + length, static_cast<size_t>(B - k));
            std::memcpy(block + k, window_.At(gapStart - B + k + length), static_cast<size_t>(B - k));
            CopyFrame();
            cur_.inPlace = false;
            std::memcpy(cur_.buffer.data() + B * lastPlace_, block, B);
        }
        return gapStart - B + k;
    }
    // Junk that is not one value: the block before it cannot be told from it.
    cur_.present.reset(static_cast<size_t>(lastPlace_));
    --cur_.count;
    return gapStart;
}

void FrameAssembler::CopyFrame() {
    if (cur_.copied) return;
    cur_.buffer.resize(static_cast<size_t>(MaxFrameBlocks * B));
    if (cur_.end > cur_.start) {
        const int64_t n = cur_.end - cur_.start;
        window_.Ensure(cur_.start, static_cast<size_t>(n));
        std::memcpy(cur_.buffer.data() + (cur_.start - cur_.origin), window_.At(cur_.start), static_cast<size_t>(n));
    }
    cur_.copied = true;
}

void FrameAssembler::Finish(int system) {
    Chunk c;
    c.kind = ChunkKind::Frame;
    c.offset = cur_.start;
    c.length = cur_.end - cur_.start;
    c.system = system;
    c.dsfMismatch = cur_.hint >= 0 && cur_.hint != system;
    const int blocks = FrameBlocks(system);
    c.missing.all = blocks - cur_.count;
    for (int s = 0; s < blocks / BlocksPerSequence; ++s) {
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            if (!cur_.present[static_cast<size_t>(AudioPlace(s, k))]) c.missing.SetAudio(s, k);
        }
    }
    if (c.missing.all == 0 && cur_.inPlace && !cur_.copied && cur_.start == cur_.origin) {
        c.assembled = false;
    } else {
        CopyFrame();
        // A missing block keeps its ID and carries no pack; the stream layer
        // writes the invalid code into its audio data once it knows the quantisation.
        for (int place = 0; place < blocks; ++place) {
            if (cur_.present[static_cast<size_t>(place)]) continue;
            uint8_t* b = cur_.buffer.data() + B * place;
            const uint32_t id = IdWord(place);
            b[0] = static_cast<uint8_t>(id);
            b[1] = static_cast<uint8_t>(id >> 8);
            b[2] = static_cast<uint8_t>(id >> 16);
            std::memset(b + 3, 0xFF, static_cast<size_t>(B - 3));
        }
        std::swap(cur_.buffer, out_);
        c.bytes = out_.data();
        c.assembled = true;
    }
    prevSystem_ = system;
    floor_ = std::max(floor_, cur_.end);
    ready_.push_back(c);
    for (const Chunk& j : cur_.junk) ready_.push_back(j);
    cur_.active = false;
    cur_.copied = false;
    cur_.junk.clear();
    lastBlock_ = -1;
}

int FrameAssembler::Preferred() const {
    if (cur_.maxSequence >= 10) return 1;
    if (cur_.hint >= 0) return cur_.hint;
    return prevSystem_ >= 0 ? prevSystem_ : 1;
}

int FrameAssembler::EndGuess() const {
    if (cur_.maxSequence < 10 && expect_ == FrameBlocks(0) && prevSystem_ == 0) return 0;
    return Preferred();
}

void FrameAssembler::PushJunk(int64_t offset, int64_t length, bool inside) {
    if (length <= 0) return;
    Chunk c;
    c.kind = ChunkKind::Junk;
    c.offset = offset;
    c.length = length;
    if (inside) {
        cur_.junk.push_back(c);
    } else {
        ready_.push_back(c);
    }
    floor_ = std::max(floor_, offset + length);
}

void FrameAssembler::PushLost(int64_t offset, int system, int64_t count) {
    const int64_t frame = FrameBytesOf(system);
    for (int64_t k = 0; k < count; ++k) {
        Chunk c;
        c.kind = ChunkKind::Lost;
        c.offset = offset + k * frame;
        c.length = frame;
        c.system = system;
        c.missing.all = FrameBlocks(system);
        for (int s = 0; s < FrameBlocks(system) / BlocksPerSequence; ++s) {
            for (int b = 0; b < AudioBlocksPerSequence; ++b) c.missing.SetAudio(s, b);
        }
        ready_.push_back(c);
    }
    floor_ = std::max(floor_, offset + count * frame);
}

void FrameAssembler::EndAt(int64_t gapStart, const Search& s) {
    if (cur_.active) Finish(EndGuess());
    PushJunk(gapStart, s.at - gapStart, false);
    pos_ = s.at;
    if (s.what == Search::End) {
        done_ = true;
    } else {
        known_ = false;
        floor_ = std::max(floor_, s.at);
    }
}

}  // namespace tessivox::stream
