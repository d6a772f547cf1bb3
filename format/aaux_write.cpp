#include "format/aaux_write.h"

#include <cstring>

#include "format/sample_counts.h"

namespace tessivox {
namespace {

struct BlockArrangement {
    int32_t chn, pa, audioMode;
};

// CHN, PA and AUDIO MODE of the first and the second channel block.
constexpr BlockArrangement Arrangement(bool twelveBit, bool twoChannels, int block) {
    if (!twelveBit) {
        if (twoChannels) return block == 0 ? BlockArrangement{0, 0, 0} : BlockArrangement{0, 0, 1};
        return block == 0 ? BlockArrangement{0, 1, 2} : BlockArrangement{0, 1, 15};
    }
    if (block == 1) return {1, 1, 15};
    return twoChannels ? BlockArrangement{1, 1, 0} : BlockArrangement{1, 1, 1};
}

constexpr uint8_t ControlPack[PackBytes] = {SourceControlHeader, 0x3F, 0xCF, 0xA0, 0xFF};

// Whole-pack copies: the pack is read once, not again after every frame byte
// written (a frame byte could be the pack, as far as the compiler knows).
void WritePacks(uint8_t* frame, int32_t firstSequence, int32_t sequences, const uint8_t (&source)[PackBytes]) {
    for (int32_t s = firstSequence; s < firstSequence + sequences; ++s) {
        uint8_t* pack = frame + SourcePackBlock(s) + PackHeaderByte;
        std::memcpy(pack, source, PackBytes);
        std::memcpy(pack + SourceControlDistance, ControlPack, PackBytes);
    }
}

}  // namespace

void SetEncodePackFields(const SystemLayout& layout, DV_AudioParam* p) {
    p->lf = 1;
    p->sm = 0;
    p->stype = 0;
    p->ml = 1;
    p->tc = 1;
    p->ef = 1;  // EF 1: not pre-emphasised
    // Wraps like the 32-bit field for any samples; only its low 6 bits reach PC1.
    const int32_t minimum = MinSamples[SampleTableIndex(p->smp, layout.bit5060)];
    p->af_size = static_cast<int32_t>(static_cast<uint32_t>(p->samples) - static_cast<uint32_t>(minimum));
}

void WriteAAUXPacks(uint8_t* frame, const SystemLayout& layout, DV_AudioParam* p) {
    const bool twelveBit = p->qu == 1;
    const bool twoChannels = p->channels == 2;
    uint8_t source[PackBytes] = {
        SourcePackHeader,
        static_cast<uint8_t>(p->lf << 7 | 0x40 | (p->af_size & 0x3F)),
        0,
        static_cast<uint8_t>(0x80 | (p->ml & 1) << 6 | layout.bit5060 << 5 | (p->stype & 0x1F)),
        static_cast<uint8_t>((p->ef & 1) << 7 | (p->tc & 1) << 6 | (p->smp & 7) << 3 | (p->qu & 7)),
    };
    for (int block = 0; block < 2; ++block) {
        const BlockArrangement a = Arrangement(twelveBit, twoChannels, block);
        p->chn = a.chn;
        p->pa = a.pa;
        p->audio_mode = a.audioMode;
        source[2] = static_cast<uint8_t>((p->sm & 1) << 7 | a.chn << 5 | a.pa << 4 | a.audioMode);
        WritePacks(frame, block * layout.sequences, layout.sequences, source);
    }
}

void WriteSecondPairPacks(uint8_t* frame, const SystemLayout& layout, const uint8_t* firstPack) {
    const uint8_t source[PackBytes] = {SourcePackHeader, firstPack[1], 0x30, firstPack[3], firstPack[4]};
    WritePacks(frame, layout.sequences, layout.sequences, source);
}

void Nominal12BitSourcePack(int32_t system, int32_t samples, uint8_t (&pack)[PackBytes]) {
    // PC1 LF 1 and AF_SIZE, PC2 CHN 1 and PA 1, PC3 ML 1 and 50/60, PC4 TC 1, SMP 2 and QU 1.
    const int32_t afSize = samples - MinSamples[SampleTableIndex(2, system)];
    const uint8_t nominal[PackBytes] = {SourcePackHeader, static_cast<uint8_t>(0xC0 + (afSize & 0x3F)), 0x30,
                                        static_cast<uint8_t>(system == 0 ? 0xC0 : 0xE0), 0x51};
    std::memcpy(pack, nominal, PackBytes);
}

}  // namespace tessivox
