// A frame's audio DIF blocks rewritten: the packs (bytes 3..7 of every audio
// DIF block) of another copy, and the samples of the arrangement shuffled back
// in through the encode kernels. Video, subcode and VAUX stay as they are.
#pragma once

#include <cstdint>

#include "stream/analysis/segmenter.h"

namespace tessivox::stream {

// `pcm`: `samples` interleaved sample frames of arrangement `a` (the tail of
// the channel blocks gets silence). `packs`: a whole frame of the same system
// whose packs to take, or null to keep the frame's own.
void RewriteAudio(uint8_t* frame, int system, const Arrangement& a, const int16_t* pcm, int samples,
                  const uint8_t* packs);

}  // namespace tessivox::stream
