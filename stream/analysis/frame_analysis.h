// The analysis of one chunk of the stream: a frame's labels, its packs voted
// over the DIF sequences, the arrangement they describe, its audio decoded and
// concealed as the error mode says, and its error census.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/analysis/census.h"
#include "stream/analysis/error_samples.h"
#include "stream/analysis/frame_labels.h"
#include "stream/analysis/frame_qc.h"
#include "stream/analysis/pack_recovery.h"
#include "stream/analysis/segmenter.h"
#include "stream/analysis/timeline_events.h"
#include "stream/input/chunk_source.h"

namespace tessivox::stream {

struct AnalyzedFrame {
    ChunkKind kind = ChunkKind::Junk;
    int64_t offset = 0, length = 0, number = -1;
    int system = 0;
    bool dsfMismatch = false;
    const uint8_t* frame = nullptr;  // the frame's bytes: `bytes`, or where the input put them
    std::shared_ptr<const void> hold;  // keeps `frame` valid when it lies in the input's buffers
    std::vector<uint8_t> bytes;
    FramePacks packs;
    Arrangement arr;
    bool own = false;  // its own packs describe decodable audio
    int samples = 0;
    std::vector<int16_t> pcm;
    std::vector<int> invalid;
    FilledBlocks filled;
    MissingBlocks missing;  // DIF blocks the input lacks (all of them for a lost frame)
    FrameQc qc;  // its valid samples' sound; channels 0 for silence put in
    Timecode tc;
    Recorded rec;
    int recSt = -1;          // REC ST of its own source control pack, -1 without one
    FrameTimeline timeline;  // what the timeline detector made of it (set as it is settled)

    // Takes over a chunk found in the stream, numbered `number` (-1 for junk),
    // its bytes left where they lie and held with the chunk's hold.
    void Take(Chunk& c, int64_t number);
    // Copies the frame's bytes into `bytes` and lets go of the input's buffer,
    // for a frame that waits while the reading goes on.
    void KeepBytes();
};

// How a frame's audio is decoded: the error mode, and whether audio DIF blocks
// filled with one repeated value are taken as invalid samples (--filled-as-errors).
// An error mode alone is the rules without --filled-as-errors.
struct AudioRules {
    AudioRules() = default;
    AudioRules(ErrorMode m, bool filled = false) : mode(m), filledAsErrors(filled) {}
    ErrorMode mode = ErrorMode::Hold;
    bool filledAsErrors = false;
    bool measure = true;  // false: the sound (qc) is left unmeasured, for a copy only merged
};

// Labels, packs and arrangement of a frame, and its audio when its own packs
// describe it. pair: 0 = as recorded, 1 or 2.
void AnalyzeFrame(AnalyzedFrame& it, int pair, const AudioRules& rules);

// Decodes `samples` sample frames of `it` with arrangement `a`, counts the
// errors, applies the error mode (interpolation is left to the segment: the
// codes stay) and measures the sound.
void DecodeFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples, const AudioRules& rules);

// `samples` sample frames of silence in arrangement `a`, none invalid.
void SilenceFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples);

}  // namespace tessivox::stream
