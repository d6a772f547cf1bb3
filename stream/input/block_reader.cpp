#include "stream/input/block_reader.h"

#include <vector>

namespace tessivox::stream {

// Buffers whose holders have all let go; shared with the holders, which may
// outlive the reader.
struct BlockReader::Pool {
    std::mutex m;
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete[](p, Alignment); }
    };
    std::vector<std::unique_ptr<uint8_t[], Free>> free;

    std::shared_ptr<uint8_t> Take(const std::shared_ptr<Pool>& self) {
        std::unique_ptr<uint8_t[], Free> buffer;
        {
            std::lock_guard<std::mutex> g(m);
            if (!free.empty()) {
                buffer = std::move(free.back());
                free.pop_back();
            }
        }
        if (!buffer) buffer.reset(new (Alignment) uint8_t[Headroom + Payload]);
        return std::shared_ptr<uint8_t>(buffer.release(), [self](uint8_t* p) {
            std::lock_guard<std::mutex> g(self->m);
            self->free.emplace_back(p);
        });
    }
};

BlockReader::BlockReader(Reader read, std::function<void()> interrupt)
    : read_(std::move(read)),
      pool_(std::make_shared<Pool>()),
      ahead_(Ahead, [this](Block& b, bool& more) { return Fill(b, more); }, std::move(interrupt)) {}

BlockReader::~BlockReader() = default;

BlockReader::Block BlockReader::Next() {
    Block b;
    return ahead_.Next(b) ? b : Block{};
}

bool BlockReader::Fill(Block& block, bool& more) {
    std::shared_ptr<uint8_t> buffer = pool_->Take(pool_);
    uint8_t* data = buffer.get() + Headroom;
    size_t got = 0;
    // A whole block unless the stream ends: a pipe gives a few kilobytes a call.
    while (got < Payload) {
        if (ahead_.Stopping()) {
            more = false;
            return false;
        }
        const size_t n = read_(data + got, Payload - got);
        if (n == 0) break;
        got += n;
    }
    more = got == Payload;
    if (got == 0) return false;
    block = Block{data, got, std::move(buffer)};
    return true;
}

}  // namespace tessivox::stream
