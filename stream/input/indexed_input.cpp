#include "stream/input/indexed_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "stream/input/frame_finder.h"
#include "stream/input/stream_error.h"

namespace tessivox::stream {
namespace {

constexpr int64_t PageBytes = 4096;

// Up to `size` bytes at `at`; fewer only where the file ends.
int64_t ReadAt(int fd, uint8_t* buffer, int64_t size, int64_t at, const std::string& path) {
    int64_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, buffer + got, static_cast<size_t>(size - got), at + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw StreamError(ErrorKind::Input,
                              "read error in " + path + " at byte " + std::to_string(at + got) + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Whether a DIF frame starts in [from, to) of `bytes`, which hold `have` bytes.
bool FrameStartIn(const uint8_t* bytes, int64_t from, int64_t to, int64_t have) {
    const int64_t last = std::min(to, have - static_cast<int64_t>(FrameProbeBytes) + 1);
    for (int64_t x = from; x < last; ++x) {
        if (bytes[x] < 0x20 && IsFrameStart(bytes + x)) return true;
    }
    return false;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::unique_ptr<DvInput> IndexedInput::Over(std::unique_ptr<DvInput> packets, Reopen reopen, int fd,
                                            PacketIndex index, std::string* why) {
    auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        if (fd >= 0) close(fd);
        return std::move(packets);
    };
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse("not a regular file");
    const int64_t size = st.st_size;
    if (const std::string fault = index.Fault(size); !fault.empty()) return refuse(fault);
    // The demuxer hands out no bytes after its last packet but a frame cut
    // short there: a trailer holding a frame start is left to it.
    const int64_t end = index.End(), trailer = size - end;
    if (trailer > MaxTrailer) return refuse("a trailer of " + std::to_string(trailer) + " bytes");
    std::vector<uint8_t> tail(static_cast<size_t>(trailer));
    int64_t got = 0;
    try {
        got = ReadAt(fd, tail.data(), trailer, end, packets->Path());
    } catch (...) {
        close(fd);
        throw;
    }
    if (FrameStartIn(tail.data(), 0, got, got)) return refuse("a DIF frame after the last packet the index lists");
    return std::unique_ptr<DvInput>(new IndexedInput(*packets, std::move(reopen), fd, std::move(index), size));
}

IndexedInput::IndexedInput(const DvInput& packets, Reopen reopen, int fd, PacketIndex index, int64_t size)
    : kind_(packets.Kind()),
      path_(packets.Path()),
      reopen_(std::move(reopen)),
      fd_(fd),
      index_(std::move(index)),
      size_(size),
      pool_(static_cast<size_t>(ReadBytes + PacketIndex::MaxGap + PageBytes)) {}

IndexedInput::~IndexedInput() { close(fd_); }

bool IndexedInput::ReadBatch() {
    const auto& entries = index_.entries;
    if (ended_ || next_ >= entries.size()) {
        if (!ended_) {
            ended_ = true;
            struct stat st {};
            if (fstat(fd_, &st) == 0 && st.st_size != size_) {
                changed_ = SizeChange{size_, std::min<int64_t>(size_, st.st_size), st.st_size};
            }
        }
        return false;
    }
    const size_t first = next_, last = index_.BatchEnd(first, ReadBytes);
    int64_t from = entries[first].at - index_.chunkHeader;
    // Without the stream's frame count, the gap before the batch is searched too.
    if (index_.frames == 0 && first > 0) from = entries[first - 1].at + entries[first - 1].size;
    // The buffer lies on a page boundary, as the file's pages do: the kernel copies faster then.
    const int64_t aligned = from / PageBytes * PageBytes;
    const int64_t want = entries[last - 1].at + entries[last - 1].size - aligned;
    batch_ = pool_.Take();
    base_ = batch_.get();
    batchFrom_ = aligned;
    batchGot_ = ReadAt(fd_, batch_.get(), want, aligned, Path());
    batchEnd_ = last;
    badAt_ = FirstContradicted(base_, from, batchGot_);
    return true;
}

// The first entry of the batch its bytes contradict, else SIZE_MAX:
// each AVI chunk names its packet's size, and, without the stream's frame
// count, no DIF frame starts before a packet after the one before it.
size_t IndexedInput::FirstContradicted(const uint8_t* bytes, int64_t from, int64_t got) const {
    const auto& entries = index_.entries;
    int64_t gapFrom = from;
    for (size_t k = next_; k < batchEnd_; ++k) {
        const PacketIndex::Entry& e = entries[k];
        const int64_t header = e.at - index_.chunkHeader - batchFrom_;
        if (header + index_.chunkHeader > got) break;
        if (index_.chunkHeader == 8 && Le32(bytes + header + 4) != static_cast<uint32_t>(e.size)) return k;
        if (index_.frames == 0 && FrameStartIn(bytes, gapFrom - batchFrom_, header, got)) return k;
        gapFrom = e.at + e.size;
    }
    return SIZE_MAX;
}

void IndexedInput::TakeOver() {
    takenOver_ = true;
    batch_.reset();
    packets_ = reopen_();
    Packet skipped;
    for (int64_t k = 0; k < handed_; ++k) {
        if (!packets_->NextPacket(skipped)) break;
    }
}

bool IndexedInput::NextPacket(Packet& p) {
    const auto& entries = index_.entries;
    for (;;) {
        if (takenOver_) return packets_->NextPacket(p);
        if (next_ == badAt_) {
            TakeOver();
            continue;
        }
        if (next_ == batchEnd_) {
            if (!ReadBatch()) return false;
            continue;
        }
        const PacketIndex::Entry& e = entries[next_++];
        if (e.size == 0) continue;
        const int64_t have = std::min(e.size, batchFrom_ + batchGot_ - e.at);
        if (have < e.size) next_ = batchEnd_ = entries.size();  // the file was cut: nothing after it
        if (have <= 0) continue;
        p.data = base_ + (e.at - batchFrom_);
        p.size = static_cast<size_t>(have);
        p.hold = batch_;
        ++handed_;
        return true;
    }
}

size_t IndexedInput::Read(uint8_t* buffer, size_t size) { return bytes_.Read(*this, buffer, size); }

std::optional<DvInput::SizeChange> IndexedInput::Changed() const {
    return takenOver_ ? packets_->Changed() : changed_;
}

}  // namespace tessivox::stream
