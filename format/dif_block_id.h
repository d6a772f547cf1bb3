// The ID every DIF block opens with (section type, DIF sequence number, FSC,
// DIF block number) and the block's place in its frame: DIF sequence s holds
// places 150s..150s+149 in the order header, two subcode, three VAUX, then nine
// runs of one audio and fifteen video DIF blocks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "format/dif_layout.h"

namespace tessivox {

inline constexpr int32_t BlocksPerSequence = SequenceBytes / DifBlockBytes;
inline constexpr int32_t MaxFrameBlocks = 12 * BlocksPerSequence;

constexpr int32_t FrameBlocks(int32_t system) { return system == 0 ? 10 * BlocksPerSequence : MaxFrameBlocks; }

// Section types of byte 0, bits 7..5.
enum class Section : uint8_t { Header = 0, Subcode = 1, Vaux = 2, Audio = 3, Video = 4 };

struct DifBlockKind {
    Section section;
    uint8_t number;  // DIF block number within its section of the sequence
};

// Section and number of the block at `index` (0..149) of a DIF sequence.
constexpr DifBlockKind KindAt(int32_t index) {
    if (index == 0) return {Section::Header, 0};
    if (index < 3) return {Section::Subcode, static_cast<uint8_t>(index - 1)};
    if (index < 6) return {Section::Vaux, static_cast<uint8_t>(index - 3)};
    const int32_t run = (index - 6) / 16, at = (index - 6) % 16;
    if (at == 0) return {Section::Audio, static_cast<uint8_t>(run)};
    return {Section::Video, static_cast<uint8_t>(15 * run + at - 1)};
}

// Bytes 0..2 of the ID of the block at `place`, as a little-endian word, with
// the arbitrary and reserved bits set.
constexpr uint32_t IdWord(int32_t place) {
    const DifBlockKind k = KindAt(place % BlocksPerSequence);
    const uint32_t b0 = static_cast<uint32_t>(k.section) << 5 | 0x1F;
    const uint32_t b1 = static_cast<uint32_t>(place / BlocksPerSequence) << 4 | 0x07;
    return b0 | b1 << 8 | uint32_t{k.number} << 16;
}

// What an ID says about its place: section type, sequence number, FSC (0 in a
// 25 Mbit/s frame) and block number; the arbitrary and reserved bits are not.
inline constexpr uint32_t IdMask = 0x00FFF8E0;

constexpr std::array<uint32_t, MaxFrameBlocks> MakeIdWords() {
    std::array<uint32_t, MaxFrameBlocks> words{};
    for (int32_t p = 0; p < MaxFrameBlocks; ++p) words[static_cast<size_t>(p)] = IdWord(p) & IdMask;
    return words;
}

inline constexpr auto IdWords = MakeIdWords();

inline uint32_t LoadId(const uint8_t* block) {
    uint8_t b[4] = {block[0], block[1], block[2], 0};
    uint32_t w;
    std::memcpy(&w, b, sizeof w);
    return w & IdMask;
}

// The place (0..1799) a block's ID names, or -1 when it names none.
constexpr int32_t PlaceOf(const uint8_t* block) {
    const int32_t section = block[0] >> 5, sequence = block[1] >> 4, number = block[2];
    if ((block[1] & 0x08) != 0 || sequence >= 12) return -1;
    int32_t index = -1;
    switch (section) {
        case 0:
            index = number == 0 ? 0 : -1;
            break;
        case 1:
            index = number < 2 ? 1 + number : -1;
            break;
        case 2:
            index = number < 3 ? 3 + number : -1;
            break;
        case 3:
            index = number < 9 ? 6 + 16 * number : -1;
            break;
        case 4:
            index = number < 135 ? 7 + 16 * (number / 15) + number % 15 : -1;
            break;
        default:
            break;
    }
    return index < 0 ? -1 : BlocksPerSequence * sequence + index;
}

// Place of audio DIF block k of frame sequence s.
constexpr int32_t AudioPlace(int32_t sequence, int32_t block) { return BlocksPerSequence * sequence + 6 + 16 * block; }

static_assert(BlocksPerSequence == 150 && FrameBlocks(0) == 1500 && FrameBlocks(1) == 1800);
static_assert(AudioPlace(0, 0) * DifBlockBytes == AudioBlockStart);
static_assert(AudioPlace(1, 8) * DifBlockBytes == AudioBlockOffset(1, 8));
static_assert(KindAt(149).section == Section::Video && KindAt(149).number == 134);
static_assert(IdWord(0) == 0x00071F && IdWord(6) == 0x00077F && IdWord(1799) == 0x86B79F);
static_assert((IdWords[150] & 0xFF00) == 0x1000 && IdWords[7] == 0x000080);

}  // namespace tessivox
