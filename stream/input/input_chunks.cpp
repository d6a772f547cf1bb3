#include "stream/input/input_chunks.h"

#include <optional>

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
    // A container's packets demuxed a few ahead of the frame search, as a raw file's blocks are read.
    explicit PacketChunks(DvInput& input)
        : packets_(8, [&input](DvInput::Packet& p, bool& more) { return more = input.NextPacket(p); },
                   [&input] { input.Interrupt(); }) {}
    bool Next(Chunk& chunk) override {
        while (!finder_ || !finder_->Next(chunk)) {
            finder_.reset();
            base_ += static_cast<int64_t>(packet_.size);
            packet_ = {};
            if (!packets_.Next(packet_)) return false;
            finder_.emplace(packet_.data, packet_.size);
        }
        chunk.offset += base_;
        if (chunk.bytes && !chunk.assembled) chunk.hold = packet_.hold;
        return true;
    }
    int64_t BytesRead() const override { return base_ + (finder_ ? finder_->BytesRead() : 0); }
    int64_t TimesAhead() const override { return packets_.TimesFull(); }

private:
    DvInput::Packet packet_;
    std::optional<FrameAssembler> finder_;
    int64_t base_ = 0;
    ReadAhead<DvInput::Packet> packets_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<ChunkSource> ChunksOf(DvInput& input) {
    if (input.HasPackets()) return std::make_unique<PacketChunks>(input);
    return std::make_unique<StreamChunks>(input);
}

}  // namespace tessivox::stream
