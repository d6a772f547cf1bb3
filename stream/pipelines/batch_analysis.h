// The run's loop over the stream: chunks found in batches, each batch's frames
// analysed on the worker threads while the next batch is read (or, while the
// input is the slower, on the reading loop's own thread), then handed to the
// pack lender in stream order.
#pragma once

#include <cstdint>

#include "stream/input/chunk_source.h"
#include "stream/pipelines/decode_pipeline.h"
#include "stream/pipelines/pack_lender.h"

namespace tessivox::stream {

// Returns the frames found. Frames are decoded where the source holds them.
int64_t AnalyzeInBatches(ChunkSource& source, const DecodeOptions& o, PackLender& lender, const ProgressFn& progress,
                         int64_t total);

}  // namespace tessivox::stream
