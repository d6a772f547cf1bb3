// What the pipeline reads a stream as: frames, junk runs and truncated frames in
// stream order, each frame's bytes held where they lie for as long as the chunk's
// `hold` lives (when it is empty, as the source says).
#pragma once

#include <cstdint>
#include <memory>

namespace tessivox::stream {

enum class ChunkKind { Frame, Junk, Truncated };

struct Chunk {
    ChunkKind kind = ChunkKind::Junk;
    int64_t offset = 0;  // in the input stream
    int64_t length = 0;
    int system = 0;                  // Frame, Truncated: 0 = 525/60, 1 = 625/50
    bool dsfMismatch = false;        // a whole frame whose size contradicts its DSF bit
    const uint8_t* bytes = nullptr;  // Frame, Truncated
    std::shared_ptr<const void> hold;  // keeps `bytes` valid
};

class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // The next frame, junk run or truncated frame; false at the end.
    virtual bool Next(Chunk& chunk) = 0;
    virtual int64_t BytesRead() const = 0;
};

}  // namespace tessivox::stream
