// The decoding step shared by DV_AudioDec and DVDecodeAudio: one kernel, then
// concealment over the frame's samples, never past the converted sample frames.
#pragma once

#include <cstdint>

#include "dispatch/kernel_table.h"
#include "dispatch/layout.h"

namespace tessivox {

// Stereo16 reads both channel blocks of `frame`; Mono16, Pair12, First12 and
// Second12 read `channelBlock`; None and Four12 are not single steps and read nothing.
void DecodeAndConceal(const SystemKernels& k, Layout layout, const uint8_t* frame, int32_t channelBlock,
                      int16_t* pcm, int32_t samples, uint32_t invalidCode);

}  // namespace tessivox
