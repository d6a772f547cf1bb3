// The stream layer of tessivox, in one include: DV from files, standard input
// and containers; frames found in a byte stream; packs recovered across DIF
// sequences; segments, the error census, de-emphasis; sound files, reports and
// outputs that appear only when complete; the whole decode run.
#pragma once

#include "stream/output/atomic_output.h"
#include "stream/output/audio_file.h"
#include "stream/analysis/census.h"
#include "stream/pipelines/decode_pipeline.h"
#include "stream/analysis/deemphasis.h"
#include "stream/input/dv_input.h"
#include "stream/analysis/error_samples.h"
#include "stream/input/frame_assembler.h"
#include "stream/input/frame_finder.h"
#include "stream/analysis/frame_labels.h"
#include "stream/analysis/pack_recovery.h"
#include "stream/report/report.h"
#include "stream/output/resampler.h"
#include "stream/analysis/segmenter.h"
#include "stream/input/stream_error.h"
