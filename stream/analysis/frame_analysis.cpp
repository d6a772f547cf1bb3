#include "stream/analysis/frame_analysis.h"

#include <algorithm>

#include "dispatch/decode_run.h"
#include "dispatch/kernel_table.h"
#include "format/dif_layout.h"
#include "format/system_layout.h"
#include "stream/analysis/missing_audio.h"

namespace tessivox::stream {
namespace {

// The kernel output of `samples` sample frames, interleaved in the
// arrangement's channel order, by the decode step the library's exports use;
// false when no sample is invalid. Four channels are a pair from each block.
bool DecodeRaw(const uint8_t* frame, int system, const Arrangement& a, int samples, std::vector<int16_t>& pcm) {
    const SystemKernels& k = KernelsFor(system);
    const SystemLayout& l = k.layout;
    const uint32_t code = a.quantization == 12 ? InvalidCode12Pair : InvalidCode16Pair;
    const bool sixteen = a.layout == Layout::Stereo16 || a.layout == Layout::Mono16;
    const int capacity = sixteen ? l.samples16 : l.groups12;
    if (a.layout != Layout::Four12) {
        pcm.resize(static_cast<size_t>(capacity * std::max(a.channels, 1)));
        return DecodeAndScan(k, a.layout, frame, a.block, pcm.data(), samples, code);
    }
    std::vector<int16_t> first(static_cast<size_t>(2 * capacity)), second(first.size());
    // Both channel blocks are decoded whatever the first holds.
    const bool firstInvalid = DecodeAndScan(k, Layout::Pair12, frame, 0, first.data(), samples, code);
    const bool secondInvalid = DecodeAndScan(k, Layout::Pair12, frame, 1, second.data(), samples, code);
    const bool invalid = firstInvalid || secondInvalid;
    pcm.resize(static_cast<size_t>(4 * capacity));
    for (int i = 0; i < capacity; ++i) {
        pcm[4 * i] = first[2 * i];
        pcm[4 * i + 1] = first[2 * i + 1];
        pcm[4 * i + 2] = second[2 * i];
        pcm[4 * i + 3] = second[2 * i + 1];
    }
    return invalid;
}

// The data of every filled audio DIF block of channel blocks [first, last]
// rewritten as the invalid code, in `it`'s own copy of the frame.
void InvalidateFilled(AnalyzedFrame& it, int first, int last, bool twelveBit) {
    if (it.frame != it.bytes.data()) {
        it.bytes.assign(it.frame, it.frame + LayoutFor(it.system).frameBytes);
        it.frame = it.bytes.data();
        it.hold.reset();
    }
    const int period = twelveBit ? 3 : 2;
    static constexpr uint8_t Code16[2] = {0x80, 0x00}, Code12[3] = {0x80, 0x80, 0x00};
    const uint8_t* code = twelveBit ? Code12 : Code16;
    const SystemLayout& l = LayoutFor(it.system);
    for (int s = first * l.sequences; s < (last + 1) * l.sequences; ++s) {
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            uint8_t* data = it.bytes.data() + AudioBlockOffset(s, k) + AudioDataStart;
            bool filled = true;
            for (int i = period; i < AudioDataBytes && filled; ++i) filled = data[i] == data[i - period];
            if (!filled) continue;
            for (int i = 0; i < AudioDataBytes; ++i) data[i] = code[i % period];
        }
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
    missing = c.missing;
    qc = {};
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
    // A frame put together from displaced or missing blocks lies in the
    // assembler's buffer until its next chunk, and its missing audio DIF blocks
    // take the invalid code before decoding: it is copied at once.
    if (c.assembled) {
        bytes.assign(frame, frame + LayoutFor(system).frameBytes);
        frame = bytes.data();
        hold.reset();
    }
}

void AnalyzedFrame::KeepBytes() {
    if (!hold || !frame) return;
    bytes.assign(frame, frame + (kind == ChunkKind::Frame ? LayoutFor(system).frameBytes : length));
    frame = bytes.data();
    hold.reset();
}

void DecodeFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples, const AudioRules& rules) {
    // A frame with missing blocks is always a copy of its own.
    if (it.missing.audio > 0 && !it.bytes.empty() && it.frame == it.bytes.data()) {
        MarkMissingAudio(it.bytes.data(), it.system, it.missing, a.quantization == 12);
    }
    const bool both = a.layout == Layout::Stereo16 || a.layout == Layout::Four12;
    const int first = both ? 0 : a.block, last = both ? 1 : first;
    const bool twelveBit = a.quantization == 12 && a.layout != Layout::Stereo16 && a.layout != Layout::Mono16;
    it.filled = CountFilledBlocks(it.frame, it.system, first, last, twelveBit, it.missing);
    if (rules.filledAsErrors && it.filled.even + it.filled.odd > 0) InvalidateFilled(it, first, last, twelveBit);
    const bool invalid = DecodeRaw(it.frame, it.system, a, samples, it.pcm);
    const int16_t code = a.quantization == 12 ? Invalid12 : Invalid16;
    it.samples = samples;
    it.pcm.resize(static_cast<size_t>(samples * a.channels));
    if (invalid) {
        it.invalid = CountInvalid(it.pcm.data(), samples, a.channels, code);
    } else {
        it.invalid.assign(static_cast<size_t>(a.channels), 0);
    }
    bool anyInvalid = false;
    for (const int n : it.invalid) anyInvalid = anyInvalid || n > 0;
    // The sound as the tape holds it: invalid samples are left out, whatever
    // the error mode makes of them.
    if (rules.measure) it.qc = MeasureFrameQc(it.pcm.data(), samples, a.channels, code, anyInvalid);
    if (anyInvalid && rules.mode != ErrorMode::Interpolate) {
        ApplyErrorMode(rules.mode, it.pcm.data(), samples, a.channels, code);
    }
}

void SilenceFrameAudio(AnalyzedFrame& it, const Arrangement& a, int samples) {
    it.samples = samples;
    it.pcm.assign(static_cast<size_t>(samples * a.channels), 0);
    it.invalid.assign(static_cast<size_t>(a.channels), 0);
    it.qc = {};
}

void AnalyzeFrame(AnalyzedFrame& it, int pair, const AudioRules& rules) {
    it.tc = ReadTimecode(it.frame, it.system);
    it.rec = ReadRecorded(it.frame, it.system);
    it.packs = ReadFramePacks(it.frame, it.system);
    it.arr = ArrangementOf(it.packs, it.system, pair);
    const BlockPacks& own = it.packs.block[0];
    it.recSt = own.control.found ? ParseControl(own.control.body).recSt : -1;
    it.own = it.arr.layout != Layout::None;
    if (!it.own) return;
    const SourceFields f = ParseSource(it.packs.block[0].source.body);
    DecodeFrameAudio(it, it.arr, PackSamples(f, it.system, f.chn != 0), rules);
}

}  // namespace tessivox::stream
