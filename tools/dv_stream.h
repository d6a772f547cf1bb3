// Reading a raw DV stream frame by frame; each frame's size follows from its
// first AAUX source pack, or from the header DIF block when that pack is missing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/dif_layout.h"

namespace tool {

inline constexpr size_t Frame525Bytes = tessivox::System525::FrameBytes;
inline constexpr size_t Frame625Bytes = tessivox::System625::FrameBytes;

// System of a frame whose first 120000 bytes are at hand: 0 = 525/60, 1 = 625/50.
int FrameSystem(const uint8_t* frame);

class DvReader {
public:
    explicit DvReader(const std::string& path);
    ~DvReader();
    DvReader(const DvReader&) = delete;
    DvReader& operator=(const DvReader&) = delete;

    bool ok() const { return file_ != nullptr; }
    // Reads the next whole frame; false at the end of the stream or on a
    // truncated frame (then error() says so).
    bool Next(std::vector<uint8_t>& frame);
    const std::string& error() const { return error_; }
    long frameIndex() const { return index_; }

private:
    std::FILE* file_;
    std::string error_;
    long index_ = -1;
};

}  // namespace tool
