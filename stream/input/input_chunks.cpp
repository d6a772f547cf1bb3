#include "stream/input/input_chunks.h"

#include <optional>
#include <vector>

#include "stream/input/block_reader.h"
#include "stream/input/frame_assembler.h"
#include "stream/input/read_ahead.h"

namespace tessivox::stream {
namespace {

class StreamChunks : public ChunkSource {
public:
    explicit StreamChunks(DvInput& input)
        : blocks_([&input](uint8_t* b, size_t n) { return input.Read(b, n); }, [&input] { input.Interrupt(); }),
          finder_(blocks_) {}
    bool Next(Chunk& chunk) override { return finder_.Next(chunk); }
    int64_t BytesRead() const override { return finder_.BytesRead(); }
    int64_t TimesAhead() const override { return blocks_.TimesAhead(); }

private:
    BlockReader blocks_;
    FrameAssembler finder_;
};

// Each packet is searched on its own: a demuxer delivers whole frames, so a
// packet's end is a frame's end, and nothing need be joined across packets.
class PacketChunks : public ChunkSource {
public:
    // A container's packets demuxed ahead of the frame search, as a raw file's
    // blocks are read: a file's eight to a hand-over, so the threads meet once
    // per eight frames, a pipe's one at a time, as they come.
    explicit PacketChunks(DvInput& input)
        : group_(input.SizeHint() >= 0 ? 8 : 1),
          packets_(group_ == 1 ? 8 : 2, [this, &input](Group& g, bool& more) { return Fill(input, g, more); },
                   [&input] { input.Interrupt(); }) {}
    bool Next(Chunk& chunk) override {
        while (!finder_ || !finder_->Next(chunk)) {
            finder_.reset();
            base_ += static_cast<int64_t>(packet_.size);
            packet_ = {};
            if (taken_ == held_.size()) {
                held_.clear();
                taken_ = 0;
                if (!packets_.Next(held_)) return false;
            }
            packet_ = std::move(held_[taken_++]);
            finder_.emplace(packet_.data, packet_.size);
        }
        chunk.offset += base_;
        if (chunk.bytes && !chunk.assembled) chunk.hold = packet_.hold;
        return true;
    }
    int64_t BytesRead() const override { return base_ + (finder_ ? finder_->BytesRead() : 0); }
    int64_t TimesAhead() const override { return packets_.TimesFull(); }

private:
    using Group = std::vector<DvInput::Packet>;
    bool Fill(DvInput& input, Group& g, bool& more) {
        while (g.size() < group_) {
            DvInput::Packet p;
            if (!input.NextPacket(p)) {
                more = false;
                break;
            }
            g.push_back(std::move(p));
        }
        return !g.empty();
    }

    const size_t group_;
    DvInput::Packet packet_;
    std::optional<FrameAssembler> finder_;
    int64_t base_ = 0;
    Group held_;
    size_t taken_ = 0;
    ReadAhead<Group> packets_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<ChunkSource> ChunksOf(DvInput& input) {
    if (input.HasPackets()) return std::make_unique<PacketChunks>(input);
    return std::make_unique<StreamChunks>(input);
}

}  // namespace tessivox::stream
