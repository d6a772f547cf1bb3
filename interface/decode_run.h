// The decoding step shared by DV_AudioDec and DVDecodeAudio: one kernel, then
// concealment over the frame's samples, never past the converted sample frames.
#pragma once

#include <cstdint>

#include "interface/kernel_select.h"

namespace tessivox {

enum class DecodeArrangement { Stereo16, Mono16, Pair12, First12, Second12 };

// `start` is the frame for Stereo16 and the channel block otherwise.
void DecodeAndConceal(const SystemKernels& k, DecodeArrangement arrangement, const uint8_t* start, int16_t* pcm,
                      int32_t samples, uint32_t invalidCode);

}  // namespace tessivox
