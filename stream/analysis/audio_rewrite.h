// A frame's audio DIF blocks rewritten from the copies a merge took each
// sample from: the packs (bytes 3..7 of every audio DIF block) of one copy, and
// every sample's bytes (16-bit) or 12-bit code from the copy that gave it, the
// error code where none did, silence past the frame's samples. Video, subcode
// and VAUX stay as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/analysis/segmenter.h"

namespace tessivox::stream {

// `source`: per interleaved sample of `samples` sample frames of arrangement
// `a`, the index in `copies` of the frame it came from, or -1. `packs`: the
// frame whose packs to take (may be `frame`).
void RewriteAudio(uint8_t* frame, int system, const Arrangement& a, int samples, const std::vector<int8_t>& source,
                  const std::vector<const uint8_t*>& copies, const uint8_t* packs);

}  // namespace tessivox::stream
