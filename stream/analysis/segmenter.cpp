#include "stream/analysis/segmenter.h"

#include <algorithm>

#include "format/aaux_read.h"
#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "format/system_layout.h"

namespace tessivox::stream {

// The pack's bits are read by the library's own reader, from a pack-carrying
// audio DIF block made around the four bytes.
SourceFields ParseSource(const PackBody& pc) {
    uint8_t block[PackHeaderByte + 5] = {};
    block[PackHeaderByte] = SourcePackHeader;
    std::copy(pc.begin(), pc.end(), block + PackHeaderByte + 1);
    DV_AudioParam p{};
    ReadSourcePack(block, &p);
    SourceFields f;
    f.lf = p.lf;
    f.afSize = p.af_size;
    f.sm = p.sm;
    f.chn = p.chn;
    f.pa = p.pa;
    f.audioMode = p.audio_mode;
    f.ml = p.ml;
    f.system = p.system;
    f.stype = p.stype;
    f.ef = p.ef;
    f.tc = p.tc;
    f.smp = p.smp;
    f.qu = p.qu;
    return f;
}

ControlFields ParseControl(const PackBody& pc) {
    ControlFields f;
    f.cgms = pc[0] >> 6;
    f.isr = (pc[0] >> 4) & 3;
    f.cmp = (pc[0] >> 2) & 3;
    f.ss = pc[0] & 3;
    f.recSt = pc[1] >> 7;
    f.recEnd = (pc[1] >> 6) & 1;
    f.recMode = (pc[1] >> 3) & 7;
    f.insertCh = pc[1] & 7;
    f.drf = pc[2] >> 7;
    f.speed = pc[2] & 0x7F;
    f.genre = pc[3] & 0x7F;
    return f;
}

Arrangement ArrangementOf(const FramePacks& packs, int system, int pair) {
    Arrangement a;
    a.system = system;
    const PackVote& first = packs.block[0].source;
    if (!first.found) return a;
    const SourceFields f = ParseSource(first.body);
    a.sampleRate = RateOfSmp(f.smp);
    a.quantization = f.qu == 0 ? 16 : 12;
    a.locked = f.lf == 0;
    a.emphasis = f.ef == 0;
    if (a.sampleRate == 0) return a;
    if (f.chn == 0) {
        if (f.pa == 0) {
            a.layout = Layout::Stereo16;
            a.channels = 2;
        } else {
            a.layout = Layout::Mono16;
            a.channels = 1;
            a.block = pair == 2 ? 1 : 0;
        }
        return a;
    }
    switch (f.audioMode) {
        case 0:
        case 2:
            break;
        case 1:
            a.layout = Layout::First12;
            a.channels = 1;
            return a;
        default:
            return a;
    }
    const PackVote& second = packs.block[1].source;
    bool secondPair = false;
    if (!second.found) {
        a.note = "no source pack in the second channel block";
    } else {
        const SourceFields s = ParseSource(second.body);
        secondPair = s.chn != 0 && (s.audioMode == 0 || s.audioMode == 2);
        if (!secondPair) a.note = "AUDIO MODE " + std::to_string(s.audioMode) + " in the second channel block";
    }
    if (pair == 0 && secondPair) {
        a.layout = Layout::Four12;
        a.channels = 4;
    } else {
        a.layout = Layout::Pair12;
        a.channels = 2;
        a.block = pair == 2 ? 1 : 0;
        if (pair != 0) a.note = "--pair " + std::to_string(pair);
    }
    return a;
}

int PackSamples(const SourceFields& f, int system, bool twelveBit) {
    const int index = SampleTableIndex(f.smp, system);
    if (!InSampleTable(index)) return 0;
    const SystemLayout& layout = LayoutFor(system);
    const int capacity = twelveBit ? layout.groups12 : layout.samples16;
    return std::min(MinSamples[index] + f.afSize, std::min(capacity, MaxSamples[index]));
}

int64_t ExpectedSamples(int system, int rate, int64_t frames) {
    if (system != 0) return frames * rate / 25;
    return (frames * rate * 1001 + 15000) / 30000;
}

int NominalSamples(int system, int rate, int64_t k) {
    if (system != 0) return rate / 25;
    if (rate == 48000) {
        const int64_t phase = k % 5;
        return phase == 0 ? 1600 : 1602;
    }
    return static_cast<int>(ExpectedSamples(system, rate, k + 1) - ExpectedSamples(system, rate, k));
}

std::string SystemName(int system) { return system == 0 ? "525/60" : "625/50"; }

}  // namespace tessivox::stream
