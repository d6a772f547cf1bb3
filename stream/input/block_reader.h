// A byte stream read ahead, on a thread of its own, into large blocks that are
// reused: the frames found in a block are decoded where read() put them, and
// the reading overlaps the decoding. A block goes back to the pool when the last
// chunk holding it lets go, so memory is bounded by what is held, never by what
// the input holds (junk, zeros, holes of a sparse file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "stream/input/buffer_pool.h"
#include "stream/input/read_ahead.h"

namespace tessivox::stream {

class BlockReader {
public:
    // Bytes before each block's data that the consumer may write: the end of the
    // previous block is carried there, so a frame across two blocks is whole.
    static constexpr size_t Headroom = 160 * 1024;
    static constexpr size_t Payload = 4 << 20;

    // `read` fills up to `size` bytes and returns how many; 0 only at the end.
    using Reader = std::function<size_t(uint8_t* buffer, size_t size)>;
    // `interrupt` makes a `read` that waits return or throw at once; the
    // destructor calls it, so the reading thread is joined without delay.
    explicit BlockReader(Reader read, std::function<void()> interrupt = {});
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    struct Block {
        uint8_t* data = nullptr;  // Headroom writable bytes precede it
        size_t size = 0;          // 0: the stream has ended
        std::shared_ptr<const void> hold;
    };
    // The next block in stream order; rethrows what the reading thread caught.
    Block Next();
    // How often the reading thread was a whole read-ahead ahead of Next and waited.
    int64_t TimesAhead() const { return ahead_.TimesFull(); }

private:
    bool Fill(Block& block, bool& more);

    static constexpr size_t Ahead = 2;  // blocks read ahead of the consumer
    // Block data on page boundaries, as the file's pages lie: the kernel copies
    // a page from the page cache several times faster when source and
    // destination share their alignment.
    static_assert(Headroom % static_cast<size_t>(BufferPool::Alignment) == 0);

    Reader read_;
    BufferPool pool_{Headroom + Payload};
    ReadAhead<Block> ahead_;  // last: its thread stops before the rest goes
};

}  // namespace tessivox::stream
