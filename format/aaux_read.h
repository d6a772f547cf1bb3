// Reading the AAUX source pack into a DV_AudioParam and testing the AAUX source
// control pack. `pack` is the start of the audio DIF block carrying the pack.
// Inline: every decode call runs them before its kernel.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "tessivox.h"

namespace tessivox {

constexpr bool HasSourcePack(const uint8_t* pack) { return pack[PackHeaderByte] == SourcePackHeader; }
constexpr int32_t PackSystemBit(const uint8_t* pack) { return (pack[PackHeaderByte + 3] >> 5) & 1; }

// Two neighbouring int32_t fields of `param`, the first at byte `offset`,
// written with one 8-byte store: decoding is bound by stores, and the kernel's
// are still draining when the next call fills in its DV_AudioParam.
inline void StoreFieldPair(DV_AudioParam* param, std::size_t offset, int32_t first, int32_t second) {
    auto* bytes = reinterpret_cast<unsigned char*>(param) + offset;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pair = static_cast<uint32_t>(first) | static_cast<uint64_t>(static_cast<uint32_t>(second)) << 32;
        std::memcpy(bytes, &pair, sizeof pair);
    } else {
        std::memcpy(bytes, &first, sizeof first);
        std::memcpy(bytes + sizeof first, &second, sizeof second);
    }
}

// Copies the thirteen pack fields and sets max_samples and samples; an SMP whose
// table index lies outside the count tables reports both as 0.
inline void ReadSourcePack(const uint8_t* pack, DV_AudioParam* param) {
    const uint8_t pc1 = pack[4];
    const uint8_t pc2 = pack[5];
    const uint8_t pc3 = pack[6];
    const uint8_t pc4 = pack[7];
    const int32_t index = SampleTableIndex((pc4 >> 3) & 0x07, (pc3 >> 5) & 0x01);
    const bool known = InSampleTable(index);
    static_assert(offsetof(DV_AudioParam, lf) == offsetof(DV_AudioParam, af_size) + 4 &&
                  offsetof(DV_AudioParam, pa) == offsetof(DV_AudioParam, audio_mode) + 4 &&
                  offsetof(DV_AudioParam, sm) == offsetof(DV_AudioParam, chn) + 4 &&
                  offsetof(DV_AudioParam, system) == offsetof(DV_AudioParam, stype) + 4 &&
                  offsetof(DV_AudioParam, qu) == offsetof(DV_AudioParam, ml) + 4 &&
                  offsetof(DV_AudioParam, tc) == offsetof(DV_AudioParam, smp) + 4 &&
                  offsetof(DV_AudioParam, samples) == offsetof(DV_AudioParam, max_samples) + 4 &&
                  offsetof(DV_AudioParam, bytes) == offsetof(DV_AudioParam, channels) + 4);
    StoreFieldPair(param, offsetof(DV_AudioParam, af_size), pc1 & 0x3F, pc1 >> 7);
    StoreFieldPair(param, offsetof(DV_AudioParam, audio_mode), pc2 & 0x0F, (pc2 >> 4) & 0x01);
    StoreFieldPair(param, offsetof(DV_AudioParam, chn), (pc2 >> 5) & 0x03, pc2 >> 7);
    StoreFieldPair(param, offsetof(DV_AudioParam, stype), pc3 & 0x1F, (pc3 >> 5) & 0x01);
    StoreFieldPair(param, offsetof(DV_AudioParam, ml), (pc3 >> 6) & 0x01, pc4 & 0x07);
    StoreFieldPair(param, offsetof(DV_AudioParam, smp), (pc4 >> 3) & 0x07, (pc4 >> 6) & 0x01);
    param->ef = pc4 >> 7;
    StoreFieldPair(param, offsetof(DV_AudioParam, max_samples), known ? MaxSamples[index] : 0,
                   known ? MinSamples[index] + (pc1 & 0x3F) : 0);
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
