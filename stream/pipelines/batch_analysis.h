// The run's loop over the stream: chunks found in batches, each batch's frames
// analysed on the worker threads while the next batch is read, then handed to
// the pack lender in stream order.
#pragma once

#include <cstdint>

#include "stream/input/digest.h"
#include "stream/input/frame_finder.h"
#include "stream/input/mapped_file.h"
#include "stream/pipelines/decode_pipeline.h"
#include "stream/pipelines/pack_lender.h"

namespace tessivox::stream {

// Returns the frames found. `map`: the mapped input, advanced as the batches
// go (may be null). `inPlace`: chunk bytes stay valid for the whole run (a
// mapped file, a stream in memory) and are decoded where they lie.
// `mapDigest`: given the mapped input's bytes as the batches read them (--input-hash).
int64_t AnalyzeInBatches(FrameFinder& finder, MappedFile* map, bool inPlace, const DecodeOptions& o,
                         PackLender& lender, const ProgressFn& progress, int64_t total, Digest* mapDigest = nullptr);

}  // namespace tessivox::stream
