#include "stream/input/block_reader.h"


namespace tessivox::stream {

BlockReader::BlockReader(Reader read, std::function<void()> interrupt)
    : read_(std::move(read)),
      ahead_(Ahead, [this](Block& b, bool& more) { return Fill(b, more); }, std::move(interrupt)) {}

BlockReader::~BlockReader() = default;

BlockReader::Block BlockReader::Next() {
    Block b;
    return ahead_.Next(b) ? b : Block{};
}

bool BlockReader::Fill(Block& block, bool& more) {
    std::shared_ptr<uint8_t> buffer = pool_.Take();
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
