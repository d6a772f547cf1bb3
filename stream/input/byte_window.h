// A window on the input stream by absolute offset: the stream held in memory
// (a mapped file, a buffer), or a reader's bytes kept in a buffer of its own
// from the oldest byte still needed to the furthest byte asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessivox::stream {

class ByteWindow {
public:
    // `read` fills up to `size` bytes and returns how many; 0 only at the end.
    using Reader = std::function<size_t(uint8_t* buffer, size_t size)>;
    ByteWindow(Reader read, size_t capacity);
    ByteWindow(const uint8_t* data, size_t size);

    // How many of the `want` bytes from `at` on are there: fewer only at the
    // end of the stream. Pointers from At stay valid until the next Ensure.
    size_t Ensure(int64_t at, size_t want);
    const uint8_t* At(int64_t at) const { return data_ + (at - base_); }
    // The bytes before `offset` are no longer needed.
    void Drop(int64_t offset);
    // Stream offset just past the furthest byte read (or asked for, in memory).
    int64_t Horizon() const { return horizon_; }
    bool InMemory() const { return !read_; }

private:
    Reader read_;
    std::vector<uint8_t> buffer_;
    const uint8_t* data_ = nullptr;
    int64_t base_ = 0;  // stream offset of data_[0]
    size_t size_ = 0;   // bytes held from data_
    int64_t keep_ = 0;  // stream offset of the oldest byte still needed
    int64_t horizon_ = 0;
    bool eof_ = false;
};

}  // namespace tessivox::stream
