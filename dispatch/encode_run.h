// The encoding step shared by DV_AudioEnc and DVEncodeAudio: one kernel on the
// chosen channel block (both, for 16-bit stereo).
#pragma once

#include <cstdint>

#include "dispatch/kernel_table.h"
#include "dispatch/layout.h"

namespace tessivox {

constexpr Layout EncodeLayoutOf(bool twelveBit, bool twoChannels) {
    if (twelveBit) return twoChannels ? Layout::Pair12 : Layout::First12;
    return twoChannels ? Layout::Stereo16 : Layout::Mono16;
}

// Stereo16 fills both channel blocks of `frame`; Mono16, Pair12 and First12
// fill `channelBlock`; the other layouts write nothing. The first-place count is clamped to the channel block's
// sample groups.
void RunEncoder(const SystemKernels& k, Layout layout, uint8_t* frame, int32_t channelBlock,
                const int16_t* pcm, int32_t samples);

}  // namespace tessivox
