// Captures of one small tape for the merge tests: a tape of frames with a
// moving picture, a running timecode and a recording date, copies of it cut,
// skipped, repeated and damaged, and the merge run on them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dv_fixture.h"
#include "stream/pipelines/merge_pipeline.h"
#include "stream_run.h"

namespace fixture {

struct TapeOptions {
    int system = 1;
    Audio audio;
    int frames = 12;
    bool timecode = true;
    bool recorded = true;
    int firstTimecode = 0;  // in frames
    int scene = 0;          // picture stamp; frames differ in picture unless still
    bool still = false;
};

std::vector<Frame> Tape(const TapeOptions& o);
// Makes frame `f` tape frame `k` of `o`: its timecode, recording date and picture.
void StampFrame(Frame& f, const TapeOptions& o, int k);

// Damage of one frame, in its audio DIF blocks or its picture.
// Audio DIF block k of frame sequence s: the 16-bit words [from, to) of its data set to the error code.
void CodeWords(Frame& f, int s, int k, int from, int to);
// Every audio DIF block of sequence s filled with the 16-bit word `value`.
void FillSequence(Frame& f, int s, uint16_t value);
// The video DIF blocks of every sequence from `first` to `last` (per sequence 0..134) filled with `value`.
void VideoDropout(Frame& f, int first, int last, uint8_t value);

// The audio decoded from frames (no merge), as interleaved samples.
std::vector<int16_t> DecodedAudio(const std::vector<Frame>& frames, tessivox::stream::ErrorMode mode);

struct MergeOutcome {
    tessivox::stream::MergeResult result;
    nlohmann::json report;
    Sound sound;
    std::vector<uint8_t> dv;
    std::vector<std::vector<int64_t>> Copies() const;  // per tape frame, -1 where an input lacks it
};

// Writes each capture to NAME-k.dv (with `damage[k]` done to its bytes, when
// given) and merges them to NAME.wav, NAME.json and NAME-merged.dv.
MergeOutcome Merge(const std::string& name, const std::vector<std::vector<Frame>>& captures,
                   tessivox::stream::MergeOptions o = {}, const std::vector<std::vector<Damage>>& damage = {});

}  // namespace fixture
