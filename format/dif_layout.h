// Frame geometry of the two DV systems: DIF sequences, channel blocks, audio
// DIF blocks and the places of the AAUX source and source control packs.
#pragma once

#include <cstdint>

namespace tessivox {

// 525/60: ten DIF sequences, five per channel block.
struct System525 {
    static constexpr int32_t Bit5060 = 0;
    static constexpr int32_t Sequences = 5;        // S, per channel block
    static constexpr int32_t P = 9 * Sequences;    // audio DIF blocks per channel block
    static constexpr int32_t SecondBlock = 60000;  // frame byte of the second channel block
    static constexpr int32_t FrameBytes = 2 * SecondBlock;
    static constexpr int32_t Samples16 = 36 * P;  // 16-bit capacity of a channel block
    static constexpr int32_t Groups12 = 24 * P;   // 12-bit sample groups of a channel block
};

// 625/50: twelve DIF sequences, six per channel block.
struct System625 {
    static constexpr int32_t Bit5060 = 1;
    static constexpr int32_t Sequences = 6;
    static constexpr int32_t P = 9 * Sequences;
    static constexpr int32_t SecondBlock = 72000;
    static constexpr int32_t FrameBytes = 2 * SecondBlock;
    static constexpr int32_t Samples16 = 36 * P;
    static constexpr int32_t Groups12 = 24 * P;
};

inline constexpr int32_t SequenceBytes = 12000;
inline constexpr int32_t DifBlockBytes = 80;
// Audio DIF block k of a sequence is DIF block 6 + 16k.
inline constexpr int32_t AudioBlockStart = 6 * DifBlockBytes;
inline constexpr int32_t AudioBlockStride = 16 * DifBlockBytes;
inline constexpr int32_t AudioBlocksPerSequence = 9;
inline constexpr int32_t AudioDataStart = 8;
inline constexpr int32_t AudioDataBytes = DifBlockBytes - AudioDataStart;

constexpr int32_t AudioBlockOffset(int32_t sequence, int32_t block) {
    return SequenceBytes * sequence + AudioBlockStart + AudioBlockStride * block;
}

// The source pack rides in audio DIF block 3 of even sequences and block 0 of odd
// ones; the source control pack in the block after it.
constexpr int32_t SourcePackBlock(int32_t frameSequence) {
    return AudioBlockOffset(frameSequence, frameSequence % 2 == 0 ? 3 : 0);
}

inline constexpr int32_t FirstSourcePack = SourcePackBlock(0);
inline constexpr int32_t SourceControlDistance = AudioBlockStride;

// Byte 3 of the header DIF block (the frame's first 80 bytes) carries DSF in
// bit 7: 0 for a 10-sequence (525/60) frame, 1 for a 12-sequence (625/50) one.
inline constexpr int32_t HeaderDsfByte = 3;

// Pack bytes within an audio DIF block: the header, then PC1..PC4.
inline constexpr int32_t PackHeaderByte = 3;
inline constexpr int32_t PackBytes = 5;
inline constexpr uint8_t SourcePackHeader = 0x50;
inline constexpr uint8_t SourceControlHeader = 0x51;

template <class System>
constexpr int32_t SecondSourcePack() {
    return SourcePackBlock(System::Sequences);
}

static_assert(FirstSourcePack == 4320);
static_assert(FirstSourcePack + SourceControlDistance == 5600);
static_assert(SecondSourcePack<System525>() == 60480);
static_assert(SecondSourcePack<System625>() == 76320);
static_assert(System525::Samples16 == 1620 && System625::Samples16 == 1944);
static_assert(System525::Groups12 == 1080 && System625::Groups12 == 1296);
static_assert(System525::FrameBytes == 120000 && System625::FrameBytes == 144000);

}  // namespace tessivox
