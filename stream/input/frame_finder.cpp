#include "stream/input/frame_finder.h"

#include <algorithm>
#include <cstring>

namespace tessivox::stream {
namespace {

constexpr size_t ProbeBytes = FrameProbeBytes;
// Room for two frames and the probe of a third, many times over, so that the
// bytes left over are moved to the front rarely.
constexpr size_t Window = 32 * Frame625Bytes;

constexpr bool BlockId(const uint8_t* b, int sectionType) { return (b[0] >> 5) == sectionType && (b[1] >> 4) == 0; }

// Whether any of eight bytes has section type 3 (top bits 011): the first audio
// DIF block 480 bytes after a frame start must, so a run of eight candidate
// starts without one is skipped at once.
bool AnyAudioId(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const uint64_t v = (w ^ 0x6060606060606060ull) & 0xE0E0E0E0E0E0E0E0ull;
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

}  // namespace

bool IsFrameStart(const uint8_t* p) {
    return BlockId(p, 0) && p[2] == 0 && BlockId(p + 80, 1) && BlockId(p + 160, 1) && BlockId(p + 240, 2) &&
           BlockId(p + 480, 3);
}

int HeaderSystem(const uint8_t* header) { return header[HeaderDsfByte] >> 7; }

FrameFinder::FrameFinder(Reader read) : read_(std::move(read)), buffer_(Window), data_(buffer_.data()) {}

FrameFinder::FrameFinder(BlockReader& blocks) : blocks_(&blocks) {}

FrameFinder::FrameFinder(const uint8_t* data, size_t size) : data_(data), end_(size), eof_(true), view_(true) {}

size_t FrameFinder::Fill(size_t bytes) {
    if (end_ - start_ >= bytes || eof_) return end_ - start_;
    if (blocks_) {
        // The bytes left of a block go before the next one, in its headroom.
        while (end_ - start_ < bytes && !eof_) {
            BlockReader::Block b = blocks_->Next();
            if (b.size == 0) {
                eof_ = true;
                break;
            }
            const size_t left = end_ - start_;
            if (left > BlockReader::Headroom) {
                auto joined = std::make_shared<std::vector<uint8_t>>(data_ + start_, data_ + end_);
                joined->insert(joined->end(), b.data, b.data + b.size);
                data_ = joined->data();
                hold_ = std::move(joined);
            } else {
                if (left > 0) std::memcpy(b.data - left, data_ + start_, left);
                data_ = b.data - left;
                hold_ = std::move(b.hold);
            }
            start_ = 0;
            end_ = left + b.size;
        }
        return end_ - start_;
    }
    if (start_ + bytes > buffer_.size()) {
        std::memmove(buffer_.data(), data_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    while (end_ - start_ < bytes && !eof_) {
        const size_t n = read_(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) eof_ = true;
        end_ += n;
    }
    return end_ - start_;
}

size_t FrameFinder::FindStart(size_t from) {
    for (;;) {
        const size_t available = Fill(from + ProbeBytes);
        if (available < from + ProbeBytes) return available;
        // A stream held in memory is searched a window at a time too, so a long
        // junk run comes in pieces and what was searched need not stay resident.
        const bool capped = view_ && available > from + Window;
        const size_t have = capped ? from + Window : available;
        const uint8_t* base = data_ + start_;
        size_t i = from;
        while (i + ProbeBytes + 8 <= have) {
            if (AnyAudioId(base + i + 480)) {
                for (size_t j = i; j < i + 8; ++j) {
                    if (base[j] < 0x20 && IsFrameStart(base + j)) return j;
                }
            }
            i += 8;
        }
        for (; i + ProbeBytes <= have; ++i) {
            if (base[i] < 0x20 && IsFrameStart(base + i)) return i;
        }
        // Keep the bytes that might begin a frame start; drop the junk before them.
        if (have >= ProbeBytes && from < have - ProbeBytes + 1) from = have - ProbeBytes + 1;
        if (eof_ && !capped) return have;
        if (from > Frame625Bytes) return from;
    }
}

void FrameFinder::Consume(size_t bytes) {
    start_ += bytes;
    consumed_ += static_cast<int64_t>(bytes);
}

bool FrameFinder::Next(Chunk& chunk) {
    const size_t have = Fill(ProbeBytes);
    if (have == 0) return false;
    chunk = Chunk{};
    chunk.offset = consumed_;
    const uint8_t* base = data_ + start_;
    if (have < ProbeBytes || !IsFrameStart(base)) {
        const size_t next = have < ProbeBytes ? have : FindStart(1);
        chunk.kind = ChunkKind::Junk;
        chunk.length = static_cast<int64_t>(next);
        Consume(next);
        return true;
    }
    const int labelled = HeaderSystem(base);
    const size_t expected = labelled == 0 ? Frame525Bytes : Frame625Bytes;
    const size_t other = labelled == 0 ? Frame625Bytes : Frame525Bytes;
    const size_t avail = Fill(std::max(expected, other) + ProbeBytes);
    base = data_ + start_;
    auto headerAt = [&](size_t at) { return at == avail || (at + ProbeBytes <= avail && IsFrameStart(base + at)); };
    ChunkKind kind = ChunkKind::Frame;
    size_t length = 0;
    int system = labelled;
    if (avail >= expected && headerAt(expected)) {
        length = expected;
    } else if (avail >= other && headerAt(other)) {
        length = other;
        system = 1 - labelled;
        chunk.dsfMismatch = true;
    } else {
        const size_t next = FindStart(1);
        base = data_ + start_;
        // A whole frame, what follows it up to the next header junk; or a frame cut short.
        length = next >= expected ? expected : next;
        if (next < expected) kind = ChunkKind::Truncated;
    }
    chunk.kind = kind;
    chunk.length = static_cast<int64_t>(length);
    chunk.system = system;
    chunk.bytes = base;
    chunk.hold = hold_;
    Consume(length);
    return true;
}

}  // namespace tessivox::stream
