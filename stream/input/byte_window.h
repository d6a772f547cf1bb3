// A window on the input stream by absolute offset: the stream held in memory, a
// BlockReader's blocks (what is still needed of one block carried into the
// headroom of the next, so bytes are read where read() put them), or a reader's
// bytes kept in a buffer of its own, from the oldest byte still needed to the
// furthest byte asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "stream/input/block_reader.h"

namespace tessivox::stream {

class ByteWindow {
public:
    // `read` fills up to `size` bytes and returns how many; 0 only at the end.
    using Reader = std::function<size_t(uint8_t* buffer, size_t size)>;
    ByteWindow(Reader read, size_t capacity);
    ByteWindow(const uint8_t* data, size_t size);
    explicit ByteWindow(BlockReader& blocks) : blocks_(&blocks) {}

    // How many of the `want` bytes from `at` on are there: fewer only at the
    // end of the stream. Pointers from At stay valid until the next Ensure.
    size_t Ensure(int64_t at, size_t want);
    const uint8_t* At(int64_t at) const { return data_ + (at - base_); }
    // The bytes before `offset` are no longer needed.
    void Drop(int64_t offset);
    // Stream offset just past the furthest byte read (or asked for, in memory).
    int64_t Horizon() const { return horizon_; }
    // What keeps the bytes from At valid: the current block (empty for a stream
    // in memory, whose bytes live as long as it does, and for bytes in a buffer
    // of the window's own, which the next Ensure may move).
    const std::shared_ptr<const void>& Hold() const { return hold_; }
    bool FromBlocks() const { return blocks_ != nullptr; }

private:
    size_t EnsureBlocks(int64_t at, size_t want);

    Reader read_;
    BlockReader* blocks_ = nullptr;
    std::shared_ptr<const void> hold_;
    std::vector<uint8_t> buffer_;
    const uint8_t* data_ = nullptr;
    int64_t base_ = 0;  // stream offset of data_[0]
    size_t size_ = 0;   // bytes held from data_
    int64_t keep_ = 0;  // stream offset of the oldest byte still needed
    int64_t horizon_ = 0;
    bool eof_ = false;
};

}  // namespace tessivox::stream
