#include "stream/input/input_chunks.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "stream/input/block_reader.h"
#include "stream/input/frame_assembler.h"

namespace tessivox::stream {
namespace {

class StreamChunks : public ChunkSource {
public:
    explicit StreamChunks(DvInput& input)
        : blocks_([&input](uint8_t* b, size_t n) { return input.Read(b, n); }, [&input] { input.Interrupt(); }),
          finder_(blocks_) {}
    bool Next(Chunk& chunk) override { return finder_.Next(chunk); }
    int64_t BytesRead() const override { return finder_.BytesRead(); }

private:
    BlockReader blocks_;
    FrameAssembler finder_;
};

// A container's packets demuxed on a thread of their own, a few ahead of the
// frame search, so the demuxing overlaps the decoding as a raw file's reading does.
class PacketsAhead {
public:
    explicit PacketsAhead(DvInput& input) : input_(input), thread_([this] { Loop(); }) {}
    ~PacketsAhead() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        space_.notify_all();
        input_.Interrupt();
        thread_.join();
    }
    PacketsAhead(const PacketsAhead&) = delete;
    PacketsAhead& operator=(const PacketsAhead&) = delete;

    // The next packet in stream order; false at the end. Rethrows what the demuxing thread caught.
    bool Next(DvInput::Packet& p) {
        std::unique_lock<std::mutex> g(m_);
        ready_.wait(g, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        p = std::move(queue_.front());
        queue_.pop_front();
        space_.notify_one();
        return true;
    }

private:
    static constexpr size_t Ahead = 8;

    void Loop() {
        try {
            for (;;) {
                {
                    std::unique_lock<std::mutex> g(m_);
                    space_.wait(g, [&] { return stop_ || queue_.size() < Ahead; });
                    if (stop_) return;
                }
                DvInput::Packet p;
                const bool more = input_.NextPacket(p);
                std::lock_guard<std::mutex> g(m_);
                if (more) queue_.push_back(std::move(p));
                ended_ = !more;
                ready_.notify_all();
                if (!more) return;
            }
        } catch (...) {
            std::lock_guard<std::mutex> g(m_);
            error_ = std::current_exception();
            ended_ = true;
            ready_.notify_all();
        }
    }

    DvInput& input_;
    std::mutex m_;
    std::condition_variable ready_, space_;
    std::deque<DvInput::Packet> queue_;
    std::exception_ptr error_;
    bool ended_ = false, stop_ = false;
    std::thread thread_;
};

// Each packet is searched on its own: a demuxer delivers whole frames, so a
// packet's end is a frame's end, and nothing need be joined across packets.
class PacketChunks : public ChunkSource {
public:
    explicit PacketChunks(DvInput& input) : packets_(input) {}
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

private:
    DvInput::Packet packet_;
    std::optional<FrameAssembler> finder_;
    int64_t base_ = 0;
    PacketsAhead packets_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<ChunkSource> ChunksOf(DvInput& input) {
    if (input.HasPackets()) return std::make_unique<PacketChunks>(input);
    return std::make_unique<StreamChunks>(input);
}

}  // namespace tessivox::stream
