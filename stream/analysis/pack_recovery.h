// The AAUX source and source control packs of a channel block, read from every
// DIF sequence of the block: the library reads only the first sequence's copy;
// here the value most copies carry wins.
#pragma once

#include <array>
#include <cstdint>

namespace tessivox::stream {

using PackBody = std::array<uint8_t, 4>;  // PC1..PC4

struct PackVote {
    bool found = false;  // some sequence holds a usable copy
    PackBody body{};
    int sequence = -1;         // frame DIF sequence of the copy used
    int copies = 0;            // usable copies
    int agreeing = 0;          // copies equal to the one used
    bool firstUsable = false;  // the block's first sequence (the one the library reads) holds it
    bool Agreed() const { return found && copies == agreeing; }
};

struct BlockPacks {
    PackVote source, control;
    int firstSequence = 0;  // frame DIF sequence the library reads the block's packs from
    // The library's copy of either pack was missing, damaged or outvoted.
    bool Recovered() const {
        return source.found && (source.sequence != firstSequence || control.sequence != firstSequence);
    }
};

struct FramePacks {
    BlockPacks block[2];
    bool borrowed = false;
    int64_t borrowedFrom = -1;  // frame number the packs came from
};

// A source pack copy is usable when its header is 0x50, its 50/60 bit names the
// frame's system and SMP names a sampling rate.
bool UsableSourcePack(const uint8_t* block, int system);
// Votes over the packs of both channel blocks of a whole frame of `system`.
FramePacks ReadFramePacks(const uint8_t* frame, int system);

}  // namespace tessivox::stream
