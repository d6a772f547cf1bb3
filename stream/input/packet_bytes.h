// A container's packets read as one byte stream: each packet's bytes copied
// out in turn, for the readers that want bytes rather than packets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stream/input/dv_input.h"

namespace tessivox::stream {

class PacketBytes {
public:
    // Up to `size` bytes of `packets`' next packets; 0 only at the end.
    size_t Read(DvInput& packets, uint8_t* buffer, size_t size) {
        while (pos_ == current_.size) {
            current_ = {};
            pos_ = 0;
            if (!packets.NextPacket(current_)) return 0;
        }
        const size_t n = std::min(size, current_.size - pos_);
        std::memcpy(buffer, current_.data + pos_, n);
        pos_ += n;
        return n;
    }

private:
    DvInput::Packet current_;
    size_t pos_ = 0;
};

}  // namespace tessivox::stream
