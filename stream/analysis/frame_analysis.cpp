#include "stream/analysis/frame_analysis.h"

#include "dispatch/kernel_table.h"

namespace tessivox::stream {
namespace {

int16_t InvalidCodeOf(const Arrangement& a) { return a.quantization == 12 ? Invalid12 : Invalid16; }

// The kernel output of a whole channel-block capacity, interleaved in the
// arrangement's channel order.
void DecodeRaw(const uint8_t* frame, int system, const Arrangement& a, std::vector<int16_t>& pcm) {
    const SystemKernels& k = KernelsFor(system);
    const SystemLayout& l = k.layout;
    const uint8_t* block = frame + l.BlockStart(a.block);
    switch (a.layout) {
        case Layout::Stereo16:
            pcm.resize(static_cast<size_t>(2 * l.samples16));
            k.deshuffleStereo16(frame, pcm.data(), l.blockOffsets, l.secondBlock);
            break;
        case Layout::Mono16:
            pcm.resize(static_cast<size_t>(l.samples16));
            k.deshuffleMono16(block, pcm.data(), l.blockOffsets);
            break;
        case Layout::Pair12:
            pcm.resize(static_cast<size_t>(2 * l.groups12));
            k.decode12Pair(block, pcm.data());
            break;
        case Layout::First12:
            pcm.resize(static_cast<size_t>(l.groups12));
            k.decode12First(frame, pcm.data());
            break;
        case Layout::Four12: {
            std::vector<int16_t> first(static_cast<size_t>(2 * l.groups12)), second(first.size());
            k.decode12Pair(frame, first.data());
            k.decode12Pair(frame + l.secondBlock, second.data());
            pcm.resize(static_cast<size_t>(4 * l.groups12));
            for (int i = 0; i < l.groups12; ++i) {
                pcm[4 * i] = first[2 * i];
                pcm[4 * i + 1] = first[2 * i + 1];
                pcm[4 * i + 2] = second[2 * i];
                pcm[4 * i + 3] = second[2 * i + 1];
            }
            break;
        }
        case Layout::None:
            pcm.clear();
            break;
    }
}

}  // namespace

void AnalyzedFrame::Take(Chunk& c, int64_t n) {
    kind = c.kind;
    offset = c.offset;
    length = c.length;
    system = c.system;
    dsfMismatch = c.dsfMismatch;
    number = n;
    own = false;
    samples = 0;
    frame = nullptr;
    hold.reset();
    invalid.clear();
    filled = {};
    recSt = -1;
    timeline = {};
    if (c.kind != ChunkKind::Frame) {
        tc = {};
        rec = {};
        c.hold.reset();
        return;
    }
    frame = c.bytes;
    hold = std::move(c.hold);
}

void AnalyzedFrame::KeepBytes() {
    if (!hold || !frame) return;
    bytes.assign(frame, frame + length);
    frame = bytes.data();
    hold.reset();
}

void DecodeFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples, ErrorMode mode) {
    DecodeRaw(it.frame, it.system, a, it.pcm);
    const int code = InvalidCodeOf(a);
    it.samples = samples;
    it.pcm.resize(static_cast<size_t>(samples * a.channels));
    it.invalid = CountInvalid(it.pcm.data(), samples, a.channels, static_cast<int16_t>(code));
    const bool both = a.layout == Layout::Stereo16 || a.layout == Layout::Four12;
    const int first = both ? 0 : a.block;
    it.filled = CountFilledBlocks(it.frame, it.system, first, both ? 1 : first,
                                  a.quantization == 12 && a.layout != Layout::Stereo16 && a.layout != Layout::Mono16);
    if (mode == ErrorMode::Interpolate) return;
    for (const int n : it.invalid) {
        if (n > 0) {
            ApplyErrorMode(mode, it.pcm.data(), samples, a.channels, static_cast<int16_t>(code));
            break;
        }
    }
}

void SilenceFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples) {
    it.samples = samples;
    it.pcm.assign(static_cast<size_t>(samples * a.channels), 0);
    it.invalid.assign(static_cast<size_t>(a.channels), 0);
}

void AnalyzeFrame(AnalyzedFrame& it, int pair, ErrorMode mode) {
    it.tc = ReadTimecode(it.frame, it.system);
    it.rec = ReadRecorded(it.frame, it.system);
    it.packs = ReadFramePacks(it.frame, it.system);
    it.arr = ArrangementOf(it.packs, it.system, pair);
    const BlockPacks& own = it.packs.block[0];
    it.recSt = own.control.found ? ParseControl(own.control.body).recSt : -1;
    it.own = it.arr.layout != Layout::None;
    if (!it.own) return;
    const SourceFields f = ParseSource(it.packs.block[0].source.body);
    DecodeFrameAudio(it, it.arr, PackSamples(f, it.system, f.chn != 0), mode);
}

}  // namespace tessivox::stream
