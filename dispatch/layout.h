// How a frame's audio lies in its channel blocks, the one name for it from the
// kernel steps up to the stream layer: 16-bit stereo over both blocks, 16-bit
// mono, a 12-bit pair, one place of a 12-bit group (first or second channel),
// or 12-bit four channels as a pair in each block.
#pragma once

namespace tessivox {

enum class Layout { None, Stereo16, Mono16, Pair12, First12, Second12, Four12 };

}  // namespace tessivox
