// What a frame's packs make of its audio (system, rate, quantisation, channel
// arrangement), the key that splits a stream into segments, and the nominal
// number of samples a frame stands for.
#pragma once

#include <cstdint>
#include <string>

#include "stream/analysis/pack_recovery.h"

namespace tessivox::stream {

enum class Layout { None, Stereo16, Mono16, Pair12, Four12, First12 };

struct SourceFields {
    int afSize = 0, lf = 0, sm = 0, chn = 0, pa = 0, audioMode = 0, ml = 0, system = 0, stype = 0, ef = 0, tc = 0,
        smp = 0, qu = 0;
};
SourceFields ParseSource(const PackBody& pc);

struct ControlFields {
    int cgms = 0, isr = 0, cmp = 0, ss = 0, recSt = 0, recEnd = 0, recMode = 0, insertCh = 0, drf = 0, speed = 0,
        genre = 0;
};
ControlFields ParseControl(const PackBody& pc);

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
// Nominal sample frames of frame `k` of a segment: rate / 25 in 625/50; in 525/60
// the locked 48 kHz cycle 1600, 1602, 1602, 1602, 1602, and at 44.1 and 32 kHz the
// cumulative rounding of rate * 1001 / 30000.
int NominalSamples(int system, int rate, int64_t k);
std::string SystemName(int system);  // "525/60" or "625/50"

// Frames x frame duration x rate, rounded.
int64_t ExpectedSamples(int system, int rate, int64_t frames);

}  // namespace tessivox::stream
