// The chunks of an input, each frame decoded where it lies: a byte stream's in
// the blocks a BlockReader reads ahead, a container's in each DV packet as the
// demuxer delivered it.
#pragma once

#include <memory>

#include "stream/input/chunk_source.h"
#include "stream/input/dv_input.h"

namespace tessivox::stream {

// `input` must outlive the source.
std::unique_ptr<ChunkSource> ChunksOf(DvInput& input);

}  // namespace tessivox::stream
