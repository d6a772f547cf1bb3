// One value per DV system, chosen once per call from a frame's 50/60 bit or a
// caller's system field: where the channel blocks and their packs lie, what a
// channel block holds, and the block-offset table of its shuffle.
#pragma once

#include <cstdint>

#include "format/block_offsets.h"
#include "format/dif_layout.h"

namespace tessivox {

struct SystemLayout {
    int32_t bit5060;      // 0 = 525/60, 1 = 625/50
    int32_t sequences;    // DIF sequences per channel block
    int32_t secondBlock;  // frame byte of the second channel block
    int32_t frameBytes;
    int32_t samples16;  // 16-bit samples of a channel block
    int32_t groups12;   // 12-bit sample groups of a channel block
    const int32_t* blockOffsets;

    constexpr int32_t BlockStart(int32_t channelBlock) const { return channelBlock * secondBlock; }
    // The audio DIF block carrying the source pack of a channel block's first sequence.
    constexpr int32_t SourcePack(int32_t channelBlock) const { return SourcePackBlock(channelBlock * sequences); }
};

template <class System>
constexpr SystemLayout MakeSystemLayout(const int32_t* blockOffsets) {
    return {System::Bit5060,    System::Sequences, System::SecondBlock, System::FrameBytes,
            System::Samples16, System::Groups12,  blockOffsets};
}

inline constexpr SystemLayout Layout525 = MakeSystemLayout<System525>(BlockOffsets525.data());
inline constexpr SystemLayout Layout625 = MakeSystemLayout<System625>(BlockOffsets625.data());

// 0 is 525/60; every other value is 625/50.
constexpr const SystemLayout& LayoutFor(int32_t system) { return system == 0 ? Layout525 : Layout625; }

static_assert(Layout525.SourcePack(0) == 4320 && Layout525.SourcePack(1) == 60480);
static_assert(Layout625.SourcePack(0) == 4320 && Layout625.SourcePack(1) == 76320);
static_assert(LayoutFor(7).frameBytes == 144000 && LayoutFor(0).BlockStart(1) == 60000);

}  // namespace tessivox
