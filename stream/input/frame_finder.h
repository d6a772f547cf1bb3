// Finding DV frames in a byte stream by their header DIF block: section type 0
// and DIF sequence 0, followed by the subcode, VAUX and audio DIF blocks of
// sequence 0. The DSF bit gives the expected size; the next header found decides
// where the frame really ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "format/dif_layout.h"
#include "stream/input/block_reader.h"
#include "stream/input/chunk_source.h"

namespace tessivox::stream {

inline constexpr int64_t Frame525Bytes = System525::FrameBytes;
inline constexpr int64_t Frame625Bytes = System625::FrameBytes;

// The bytes IsFrameStart reads: the header, subcode and VAUX blocks, and the
// first two ID bytes (section type, DIF sequence) of the first audio DIF block.
inline constexpr size_t FrameProbeBytes = 482;

// Whether the FrameProbeBytes at `p` open a frame's first DIF sequence.
bool IsFrameStart(const uint8_t* p);
// 0 = 525/60 (ten sequences), 1 = 625/50 (twelve), by the DSF bit of a header block.
int HeaderSystem(const uint8_t* header);

class FrameFinder : public ChunkSource {
public:
    // `read` fills up to `size` bytes and returns how many; 0 only at the end.
    // Chunk bytes are then valid until the next call of Next, and hold nothing.
    using Reader = std::function<size_t(uint8_t* buffer, size_t size)>;
    explicit FrameFinder(Reader read);
    // Frames of a stream wholly in memory; chunk bytes then stay valid as long
    // as `data`.
    FrameFinder(const uint8_t* data, size_t size);
    // Frames in the blocks of `blocks`, decoded where they were read: a chunk's
    // bytes stay valid as long as its hold.
    explicit FrameFinder(BlockReader& blocks);

    // The next frame, junk run or truncated frame; false at the end.
    bool Next(Chunk& chunk) override;
    int64_t BytesRead() const override { return consumed_ + (view_ ? 0 : static_cast<int64_t>(end_ - start_)); }

private:
    // Makes at least `bytes` bytes from start_ available unless the input ends first.
    size_t Fill(size_t bytes);
    // Position (relative to start_) of the next frame start at or after `from`, or the end.
    size_t FindStart(size_t from);
    void Consume(size_t bytes);

    Reader read_;
    BlockReader* blocks_ = nullptr;
    std::shared_ptr<const void> hold_;  // the block data_ lies in
    std::vector<uint8_t> buffer_;
    const uint8_t* data_ = nullptr;  // buffer_, or the stream held in memory
    size_t start_ = 0, end_ = 0;
    int64_t consumed_ = 0;  // stream offset of start_
    bool eof_ = false;
    bool view_ = false;
};

}  // namespace tessivox::stream
