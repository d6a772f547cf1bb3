// Frame geometry of the two DV systems and the per-frame sample-count tables.
#pragma once

#include <array>
#include <cstdint>

namespace tessivox {

// 525/60: ten DIF sequences, five per channel block.
struct System525 {
    static constexpr int32_t Sequences = 5;               // S, per channel block
    static constexpr int32_t P = 9 * Sequences;           // audio DIF blocks per channel block
    static constexpr int32_t SecondBlock = 60000;         // frame byte of the second channel block
    static constexpr int32_t FrameBytes = 2 * SecondBlock;
    static constexpr int32_t Samples16 = 36 * P;          // 16-bit capacity of a channel block
    static constexpr int32_t Groups12 = 24 * P;           // 12-bit sample groups of a channel block
};

// 625/50: twelve DIF sequences, six per channel block.
struct System625 {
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
inline constexpr int32_t AudioDataStart = 8;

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

// Samples per frame, indexed by SMP + 3 * (50/60): 48, 44.1 and 32 kHz in 525/60,
// then in 625/50. A frame carries minimum + AF_SIZE samples.
inline constexpr int32_t SampleTableSize = 6;
inline constexpr std::array<int32_t, SampleTableSize> MaxSamples{1620, 1489, 1080, 1944, 1786, 1296};
inline constexpr std::array<int32_t, SampleTableSize> MinSamples{1580, 1452, 1053, 1896, 1742, 1264};

// The largest counts equal the shuffle capacity at 48 and 32 kHz.
static_assert(MaxSamples[0] == System525::Samples16 && MaxSamples[3] == System625::Samples16);
static_assert(MaxSamples[2] == System525::Groups12 && MaxSamples[5] == System625::Groups12);
static_assert(MinSamples[0] == 1580 && MinSamples[5] == 1264);

constexpr int32_t SampleTableIndex(int32_t smp, int32_t system) {
    return smp + 3 * system;
}

constexpr bool InSampleTable(int32_t index) {
    return index >= 0 && index < SampleTableSize;
}

}  // namespace tessivox
