// Reading the AAUX source pack into a DV_AudioParam and testing the AAUX source
// control pack. `pack` is the start of the audio DIF block carrying the pack.
#pragma once

#include <cstdint>

#include "format/dif_layout.h"
#include "tessivox.h"

namespace tessivox {

constexpr bool HasSourcePack(const uint8_t* pack) { return pack[PackHeaderByte] == SourcePackHeader; }
constexpr int32_t PackSystemBit(const uint8_t* pack) { return (pack[PackHeaderByte + 3] >> 5) & 1; }

// Copies the thirteen pack fields and sets max_samples and samples; an SMP whose
// table index lies outside the count tables reports both as 0.
void ReadSourcePack(const uint8_t* pack, DV_AudioParam* param);

// The channels of the decoded PCM, or 0 when the pack names 12-bit audio with
// an AUDIO MODE other than 0, 1 or 2.
int32_t DecodedChannels(const DV_AudioParam& param);

// channels * samples * 2, wrapping like the 32-bit field it is stored in.
int32_t PcmBytesOf(int32_t channels, int32_t samples);

enum class SpeedTest { Normal, NoInformation, Refused };

// Normal forward speed is PC3 0xA0 (IEC 61834) or 0xF8 / 0xE4 (SMPTE 314M in
// 525/60 / 625/50, by the 50/60 bit of the same channel block's source pack);
// 0xFF means no information. A missing pack or any other PC3 is refused.
SpeedTest TestSourceControlPack(const uint8_t* control, int32_t system);

}  // namespace tessivox
