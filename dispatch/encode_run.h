// The encoding step shared by DV_AudioEnc and DVEncodeAudio: one kernel on the
// chosen channel block (both, for 16-bit stereo).
#pragma once

#include <cstdint>

#include "dispatch/kernel_table.h"

namespace tessivox {

enum class EncodeArrangement { Stereo16, Mono16, Pair12, First12 };

constexpr EncodeArrangement EncodeArrangementOf(bool twelveBit, bool twoChannels) {
    if (twelveBit) return twoChannels ? EncodeArrangement::Pair12 : EncodeArrangement::First12;
    return twoChannels ? EncodeArrangement::Stereo16 : EncodeArrangement::Mono16;
}

// Stereo16 fills both channel blocks of `frame`; the others fill
// `channelBlock`. The first-place count is clamped to the channel block's
// sample groups.
void RunEncoder(const SystemKernels& k, EncodeArrangement arrangement, uint8_t* frame, int32_t channelBlock,
                const int16_t* pcm, int32_t samples);

}  // namespace tessivox
