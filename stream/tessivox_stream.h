// The stream layer of tessivox, in one include: DV from files, standard input
// and containers; frames found in a byte stream; packs recovered across DIF
// sequences; segments, the error census, de-emphasis; sound files, reports and
// outputs that appear only when complete; the whole decode run.
#pragma once

#include "stream/atomic_output.h"
#include "stream/audio_file.h"
#include "stream/census.h"
#include "stream/decode_pipeline.h"
#include "stream/deemphasis.h"
#include "stream/dv_input.h"
#include "stream/error_samples.h"
#include "stream/frame_finder.h"
#include "stream/frame_labels.h"
#include "stream/pack_recovery.h"
#include "stream/report.h"
#include "stream/resampler.h"
#include "stream/segmenter.h"
#include "stream/stream_error.h"
