#include "stream/input/byte_window.h"

#include <algorithm>
#include <cstring>

namespace tessivox::stream {

ByteWindow::ByteWindow(Reader read, size_t capacity)
    : read_(std::move(read)), buffer_(capacity), data_(buffer_.data()) {}

ByteWindow::ByteWindow(const uint8_t* data, size_t size) : data_(data), size_(size), eof_(true) {}

size_t ByteWindow::EnsureBlocks(int64_t at, size_t want) {
    const int64_t need = at + static_cast<int64_t>(want);
    while (need > base_ + static_cast<int64_t>(size_) && !eof_) {
        BlockReader::Block b = blocks_->Next();
        if (b.size == 0) {
            eof_ = true;
            break;
        }
        const int64_t end = base_ + static_cast<int64_t>(size_);
        const int64_t from = std::max(base_, std::min(keep_, at));
        const size_t carried = static_cast<size_t>(end - from);
        if (carried <= BlockReader::Headroom) {
            if (carried > 0) std::memcpy(b.data - carried, data_ + (from - base_), carried);
            data_ = b.data - carried;
            hold_ = std::move(b.hold);
            buffer_.clear();
        } else {
            // More is still needed than the headroom holds: both join in a buffer of our own.
            std::vector<uint8_t> joined(carried + b.size);
            std::memcpy(joined.data(), data_ + (from - base_), carried);
            std::memcpy(joined.data() + carried, b.data, b.size);
            buffer_.swap(joined);
            data_ = buffer_.data();
            hold_.reset();
        }
        base_ = from;
        size_ = carried + b.size;
    }
    horizon_ = std::max(horizon_, base_ + static_cast<int64_t>(size_));
    const int64_t have = std::min<int64_t>(static_cast<int64_t>(want), base_ + static_cast<int64_t>(size_) - at);
    return static_cast<size_t>(std::max<int64_t>(0, have));
}

size_t ByteWindow::Ensure(int64_t at, size_t want) {
    if (blocks_) return EnsureBlocks(at, want);
    const int64_t end = base_ + static_cast<int64_t>(size_);
    if (!read_) {
        const int64_t have = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(want), end - at));
        horizon_ = std::max(horizon_, at + have);
        return static_cast<size_t>(have);
    }
    const int64_t need = at + static_cast<int64_t>(want);
    if (need > end && !eof_) {
        if (need - base_ > static_cast<int64_t>(buffer_.size())) {
            // Move what is still needed to the front; grow only if that is not room enough.
            const int64_t from = std::min(keep_, at);
            const size_t kept = static_cast<size_t>(end - from);
            std::memmove(buffer_.data(), buffer_.data() + (from - base_), kept);
            base_ = from;
            size_ = kept;
            if (need - base_ > static_cast<int64_t>(buffer_.size())) buffer_.resize(static_cast<size_t>(need - base_));
            data_ = buffer_.data();
        }
        while (base_ + static_cast<int64_t>(size_) < need && !eof_) {
            const size_t n = read_(buffer_.data() + size_, buffer_.size() - size_);
            if (n == 0) eof_ = true;
            size_ += n;
        }
        horizon_ = base_ + static_cast<int64_t>(size_);
    }
    const int64_t have = std::min<int64_t>(static_cast<int64_t>(want), base_ + static_cast<int64_t>(size_) - at);
    return static_cast<size_t>(std::max<int64_t>(0, have));
}

void ByteWindow::Drop(int64_t offset) { keep_ = std::max(keep_, offset); }

}  // namespace tessivox::stream
