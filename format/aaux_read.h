// Reading the AAUX source pack into a DV_AudioParam and testing the AAUX source
// control pack. `pack` is the start of the audio DIF block carrying the pack.
// Inline: every decode call runs them before its kernel.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "tessivox.h"

namespace tessivox {

constexpr bool HasSourcePack(const uint8_t* pack) { return pack[PackHeaderByte] == SourcePackHeader; }
constexpr int32_t PackSystemBit(const uint8_t* pack) { return (pack[PackHeaderByte + 3] >> 5) & 1; }

// Copies the thirteen pack fields and sets max_samples and samples; an SMP whose
// table index lies outside the count tables reports both as 0.
inline void ReadSourcePack(const uint8_t* pack, DV_AudioParam* param) {
    const uint8_t pc1 = pack[4];
    const uint8_t pc2 = pack[5];
    const uint8_t pc3 = pack[6];
    const uint8_t pc4 = pack[7];
    param->lf = pc1 >> 7;
    param->af_size = pc1 & 0x3F;
    param->sm = pc2 >> 7;
    param->chn = (pc2 >> 5) & 0x03;
    param->pa = (pc2 >> 4) & 0x01;
    param->audio_mode = pc2 & 0x0F;
    param->ml = (pc3 >> 6) & 0x01;
    param->system = (pc3 >> 5) & 0x01;
    param->stype = pc3 & 0x1F;
    param->ef = pc4 >> 7;
    param->tc = (pc4 >> 6) & 0x01;
    param->smp = (pc4 >> 3) & 0x07;
    param->qu = pc4 & 0x07;

    const int32_t index = SampleTableIndex((pc4 >> 3) & 0x07, (pc3 >> 5) & 0x01);
    const bool known = InSampleTable(index);
    param->max_samples = known ? MaxSamples[index] : 0;
    param->samples = known ? MinSamples[index] + (pc1 & 0x3F) : 0;
}

// The channels of the decoded PCM, or 0 when the pack names 12-bit audio with
// an AUDIO MODE other than 0, 1 or 2.
constexpr int32_t DecodedChannels(const DV_AudioParam& param) {
    if (param.chn == 0) {
        return param.pa != 0 ? 1 : 2;
    }
    switch (param.audio_mode) {
        case 0:
            return 2;
        case 1:
        case 2:
            return 1;
        default:
            return 0;
    }
}

// channels * samples * 2, wrapping like the 32-bit field it is stored in.
constexpr int32_t PcmBytesOf(int32_t channels, int32_t samples) {
    return static_cast<int32_t>(static_cast<uint32_t>(channels) * static_cast<uint32_t>(samples) * 2u);
}

enum class SpeedTest { Normal, NoInformation, Refused };

// Normal forward speed is PC3 0xA0 (IEC 61834) or 0xF8 / 0xE4 (SMPTE 314M in
// 525/60 / 625/50, by the 50/60 bit of the same channel block's source pack);
// 0xFF means no information. A missing pack or any other PC3 is refused.
constexpr SpeedTest TestSourceControlPack(const uint8_t* control, int32_t system) {
    if (control[PackHeaderByte] != SourceControlHeader) {
        return SpeedTest::Refused;
    }
    const uint8_t pc3 = control[6];
    const uint8_t smpteNormal = system == 0 ? 0xF8 : 0xE4;
    if (pc3 == 0xA0 || pc3 == smpteNormal) {
        return SpeedTest::Normal;
    }
    return pc3 == 0xFF ? SpeedTest::NoInformation : SpeedTest::Refused;
}

}  // namespace tessivox
