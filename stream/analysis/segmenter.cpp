#include "stream/analysis/segmenter.h"

#include <algorithm>

#include "format/aaux_read.h"
#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "format/sample_schedule.h"
#include "format/system_layout.h"

namespace tessivox::stream {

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

int NominalSamples(int system, int rate, int64_t k) { return SamplesForFrame(system, rate, k); }

}  // namespace tessivox::stream
