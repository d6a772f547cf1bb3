// The decoding step shared by DV_AudioDec, DVDecodeAudio and the stream layer:
// one kernel that also finds invalid samples, then concealment over the frame's
// samples, never past the converted sample frames (the stream layer conceals as
// its error mode says).
#pragma once

#include <cstdint>

#include "dispatch/kernel_table.h"
#include "dispatch/layout.h"

namespace tessivox {

// Converts `samples` sample frames (at most the channel block's capacity) and
// tells whether any may carry `invalidCode`; nothing is concealed. Stereo16
// reads both channel blocks of `frame`; Mono16, Pair12, First12 and Second12
// read `channelBlock`; None and Four12 are not single steps and read nothing.
bool DecodeAndScan(const SystemKernels& k, Layout layout, const uint8_t* frame, int32_t channelBlock, int16_t* pcm,
                   int32_t samples, uint32_t invalidCode);

// DecodeAndScan, then concealment over the converted sample frames when it
// found any invalid sample.
void DecodeAndConceal(const SystemKernels& k, Layout layout, const uint8_t* frame, int32_t channelBlock, int16_t* pcm,
                      int32_t samples, uint32_t invalidCode);

}  // namespace tessivox
