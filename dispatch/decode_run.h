// The decoding step shared by DV_AudioDec and DVDecodeAudio: one kernel, then
// concealment over the frame's samples, never past the converted sample frames.
#pragma once

#include <cstdint>

#include "dispatch/kernel_table.h"

namespace tessivox {

enum class DecodeArrangement { Stereo16, Mono16, Pair12, First12, Second12 };

// Stereo16 reads both channel blocks of `frame`; the others read
// `channelBlock`.
void DecodeAndConceal(const SystemKernels& k, DecodeArrangement arrangement, const uint8_t* frame, int32_t channelBlock,
                      int16_t* pcm, int32_t samples, uint32_t invalidCode);

}  // namespace tessivox
