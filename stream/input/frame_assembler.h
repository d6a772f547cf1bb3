// Frames put together from their DIF blocks. Every block's ID names its place
// in its frame; a run of blocks whose places follow one another is locked onto,
// and where the run breaks, the next run found decides what lies between:
// - blocks missing (a hole, fill written over them, a cut tail): the frame
//   stays a frame, its missing blocks listed;
// - a run without blocks that spans whole frames (within a block) where places
//   say frames are absent: those frames, lost;
// - anything else: junk at its own offset, and the blocks after it still go to
//   their frame, copied into place.
// A frame whose 1500 or 1800 blocks all lie in place is handed on where it lies.
// A frame's system comes from its blocks and the next run's position; its DSF
// bit only breaks ties.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "format/dif_block_id.h"
#include "stream/input/block_reader.h"
#include "stream/input/byte_window.h"
#include "stream/input/chunk_source.h"

namespace tessivox::stream {

class FrameAssembler : public ChunkSource {
public:
    using Reader = ByteWindow::Reader;
    // Chunk bytes are valid until the next call of Next, and hold nothing.
    explicit FrameAssembler(Reader read);
    // A stream wholly in memory; in-place frames' bytes stay valid as long as `data`.
    FrameAssembler(const uint8_t* data, size_t size);
    // The blocks of `blocks`: an in-place frame's bytes lie where they were read
    // and stay valid as long as its hold.
    explicit FrameAssembler(BlockReader& blocks);

    // The next frame, junk run or lost frame, in stream order; false at the end.
    // Frames come as ChunkKind::Frame only (a cut frame is a frame with missing
    // blocks); an assembled frame's bytes are valid until the next call.
    bool Next(Chunk& chunk) override;
    int64_t BytesRead() const override { return window_.Horizon(); }

    // Junk and runs without blocks are searched at most this far for the next
    // block before they are given up on and reported in pieces.
    static constexpr int64_t MaxGap = int64_t{16} << 20;

private:
    struct Build {
        bool active = false;
        int64_t origin = 0;  // where the frame's place 0 lies or would lie
        int64_t start = 0;   // first byte the frame accounts for
        int64_t end = 0;     // just past its last block
        int hint = -1;       // its header's DSF bit, when the header block came whole
        int maxSequence = -1;
        int count = 0;
        bool inPlace = true;  // every block so far at origin + 80 * place
        bool copied = false;  // buffer holds every block so far
        std::bitset<MaxFrameBlocks> present;
        std::vector<uint8_t> buffer;
        std::vector<Chunk> junk;  // inside the frame, reported after it
    };
    struct Search {
        enum { Block, End, Limit } what = End;
        int64_t at = 0;  // Block: the block found; End, Limit: where the search stopped
        int place = -1;
        int64_t run = 0;  // bytes equal to the gap's first, from the gap's start on
    };

    void Step();
    void Walk();
    bool TryWhole();
    void StartUnlocked();
    void Accept(int64_t at, int place, bool damaged);
    void Gap(int64_t gapStart, const Search& found);
    void GapBetweenFrames(int64_t gapStart, const Search& found);
    Search Locate(int64_t from, int64_t gapStart);
    int DamagedRun(int64_t at, int want);
    // How many blocks before the run found at `at` (not before `floor`) belong to
    // it: blocks naming the places before it, damaged ones between them, and a
    // header with a damaged ID.
    int RunStart(int64_t floor, int64_t at, int place);
    bool Continues(int want, int ahead, int place) const;
    void Unmark();
    int64_t SplitOrTear(int64_t gapStart, int64_t length, int64_t run);
    void CopyFrame();
    void Finish(int system);
    int Preferred() const;
    int EndGuess() const;
    void PushJunk(int64_t offset, int64_t length, bool inside);
    void PushLost(int64_t offset, int system, int64_t count);
    void EndAt(int64_t gapStart, const Search& s);

    ByteWindow window_;
    std::deque<Chunk> ready_;
    Build cur_;
    std::vector<uint8_t> out_;  // the last assembled frame handed out
    int64_t pos_ = 0;
    int expect_ = 0;      // the place expected at pos_
    bool known_ = false;  // the block before pos_ has a known place
    bool done_ = false;
    int prevSystem_ = -1;
    int64_t floor_ = 0;       // bytes before this are accounted for
    int64_t lastBlock_ = -1;  // offset of the current frame's last block, -1 none
    int lastPlace_ = -1;
    uint8_t lastBytes_[DifBlockBytes] = {};
    uint8_t gapByte_ = 0;  // the first byte of the gap being searched
};

}  // namespace tessivox::stream
