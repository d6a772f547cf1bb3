// What the pipeline reads a stream as: frames, junk runs, lost frames (and, from
// the header-block finder, truncated frames) in stream order, each frame's bytes
// held where they lie for as long as the chunk's `hold` lives (when it is empty,
// as the source says).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessivox::stream {

enum class ChunkKind { Frame, Junk, Truncated, Lost };

// The DIF blocks a frame is missing: the count of all, of audio, and which audio
// DIF blocks (bit 9s + k: block k of frame DIF sequence s).
struct MissingBlocks {
    int all = 0, audio = 0;
    std::array<uint64_t, 2> audioBits{};
    bool Audio(int sequence, int block) const {
        const int bit = 9 * sequence + block;
        return (audioBits[static_cast<std::size_t>(bit / 64)] >> (bit % 64) & 1) != 0;
    }
    void SetAudio(int sequence, int block) {
        const int bit = 9 * sequence + block;
        audioBits[static_cast<std::size_t>(bit / 64)] |= uint64_t{1} << (bit % 64);
        ++audio;
    }
};

struct Chunk {
    ChunkKind kind = ChunkKind::Junk;
    int64_t offset = 0;  // in the input stream
    int64_t length = 0;
    int system = 0;                  // Frame, Truncated, Lost: 0 = 525/60, 1 = 625/50
    bool dsfMismatch = false;        // a frame whose system contradicts its DSF bit
    const uint8_t* bytes = nullptr;  // Frame, Truncated
    std::shared_ptr<const void> hold;  // keeps `bytes` valid
    // Frame: put together from blocks that were displaced or missing, in a buffer
    // of the assembler's own, valid until its next chunk whatever `hold` says.
    bool assembled = false;
    MissingBlocks missing;
};

class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // The next frame, junk run or truncated frame; false at the end.
    virtual bool Next(Chunk& chunk) = 0;
    virtual int64_t BytesRead() const = 0;
    // How often the input was read as far ahead as it may be and its reading
    // waited for the chunks to be taken; -1 for a source that is never behind
    // (one in memory).
    virtual int64_t TimesAhead() const { return -1; }
};

}  // namespace tessivox::stream
