// The decoding step shared by DV_AudioDec, DVDecodeAudio and the stream layer:
// one kernel that also finds invalid samples, then concealment over the frame's
// samples, never past the converted sample frames (the stream layer conceals as
// its error mode says). Inline, as it wraps every kernel call of a decode.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dispatch/kernel_table.h"
#include "dispatch/layout.h"

namespace tessivox {

// Converts `samples` sample frames (at most the channel block's capacity) and
// tells whether any may carry `invalidCode`; nothing is concealed. Stereo16
// reads both channel blocks of `frame`; Mono16, Pair12, First12 and Second12
// read `channelBlock`; None and Four12 are not single steps and read nothing.
inline bool DecodeAndScan(const SystemKernels& k, Layout layout, const uint8_t* frame, int32_t channelBlock,
                          int16_t* pcm, int32_t samples, uint32_t invalidCode) {
    const SystemLayout& l = k.layout;
    const uint8_t* block = frame + l.BlockStart(channelBlock);
    const int32_t count16 = std::min(samples, l.samples16);
    const int32_t count12 = std::min(samples, l.groups12);
    // The 16-bit kernels find invalid samples while de-shuffling, so a frame
    // without any is not read a second time. So do the 12-bit ones for the
    // 12-bit code; no other code can come out of the expansion, but
    // concealment is left to decide that.
    switch (layout) {
        case Layout::Stereo16:
            return k.deshuffleScanStereo16(frame, pcm, l.blockOffsets, l.secondBlock, count16, invalidCode);
        case Layout::Mono16:
            return k.deshuffleScanMono16(block, pcm, l.blockOffsets, count16, invalidCode);
        case Layout::Pair12:
        case Layout::First12:
        case Layout::Second12: {
            const bool pair = layout == Layout::Pair12;
            const bool first = layout == Layout::First12;
            if (invalidCode != InvalidCode12Pair) {
                (pair ? k.decode12Pair : first ? k.decode12First : k.decode12Second)(block, pcm);
                return true;
            }
            return (pair ? k.decodeScan12Pair : first ? k.decodeScan12First : k.decodeScan12Second)(block, pcm,
                                                                                                   count12);
        }
        case Layout::None:
        case Layout::Four12:
            break;
    }
    return false;
}

// DecodeAndScan, then concealment over the converted sample frames when it
// found any invalid sample.
inline void DecodeAndConceal(const SystemKernels& k, Layout layout, const uint8_t* frame, int32_t channelBlock,
                             int16_t* pcm, int32_t samples, uint32_t invalidCode) {
    if (!DecodeAndScan(k, layout, frame, channelBlock, pcm, samples, invalidCode)) return;
    const bool sixteen = layout == Layout::Stereo16 || layout == Layout::Mono16;
    const int32_t count = std::min(samples, sixteen ? k.layout.samples16 : k.layout.groups12);
    if (layout == Layout::Stereo16 || layout == Layout::Pair12) {
        k.concealStereo(pcm, count, invalidCode);
    } else {
        k.concealMono(pcm, count, invalidCode);
    }
}

}  // namespace tessivox
