// What a frame's packs make of its audio (system, rate, quantisation, channel
// arrangement), the key that splits a stream into segments, and the nominal
// number of samples a frame stands for.
#pragma once

#include <cstdint>
#include <string>

#include "dispatch/layout.h"
#include "stream/analysis/pack_fields.h"
#include "stream/analysis/pack_recovery.h"

namespace tessivox::stream {

struct Arrangement {
    Layout layout = Layout::None;
    int system = 0;
    int sampleRate = 0;
    int quantization = 16;  // 16 or 12
    int channels = 0;
    int block = 0;          // Mono16, Pair12, First12: the channel block decoded
    bool locked = false;    // LF 0
    bool emphasis = false;  // EF 0
    std::string note;       // why a four-channel recording gives fewer channels
    bool SameSegment(const Arrangement& o) const {
        return layout == o.layout && system == o.system && sampleRate == o.sampleRate &&
               quantization == o.quantization && channels == o.channels && block == o.block;
    }
};

// pair: 0 = as recorded, 1 or 2 = that channel block's pair only.
Arrangement ArrangementOf(const FramePacks& packs, int system, int pair);

// Sample frames of the frame's own packs: minimum + AF_SIZE, at most the capacity.
int PackSamples(const SourceFields& f, int system, bool twelveBit);
// Nominal sample frames of frame `k` of a segment: the schedule encoding writes
// (format/sample_schedule.h), so a frame put in carries what a locked frame would.
int NominalSamples(int system, int rate, int64_t k);
// Frames x frame duration x rate, rounded.
int64_t ExpectedSamples(int system, int rate, int64_t frames);

}  // namespace tessivox::stream
