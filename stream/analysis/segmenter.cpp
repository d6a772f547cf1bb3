#include "stream/analysis/segmenter.h"

#include <algorithm>

#include "format/aaux_read.h"
#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "format/sample_schedule.h"
#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

// `block`: the channel block that Mono16 and Pair12 decode.
void Lay(Arrangement& a, Layout layout, int channels, int block = 0) {
    a.layout = layout;
    a.channels = channels;
    a.block = block;
}

}  // namespace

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
    const int block = pair == 2 ? 1 : 0;
    if (f.chn == 0) {
        if (f.pa == 0) {
            Lay(a, Layout::Stereo16, 2);
        } else {
            Lay(a, Layout::Mono16, 1, block);
        }
        return a;
    }
    switch (f.audioMode) {
        case 0:
        case 2:
            break;
        case 1:
            Lay(a, Layout::First12, 1);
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
        Lay(a, Layout::Four12, 4);
    } else {
        Lay(a, Layout::Pair12, 2, block);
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
