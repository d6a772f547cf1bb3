// The stream layer on the stream a description expands into (or on the raw
// bytes of an input without the description's magic; see stream_description.h),
// decoded in memory with --errors hold:
// frame finding, pack recovery, segments and the error census. Each invariant
// aborts with what differed:
//  - the frame list covers the input in stream order: frames (with junk inside
//    them where bytes were inserted), lost frames and junk, junk runs apart,
//    no byte left out but pieces of a block, and no junk hides a frame start;
//  - each segment's written sample frames equal the sum of its frames' counts;
//  - segments change only where the segment key (system, rate, quantisation,
//    channels) or the channel arrangement does, and an ok frame's own first
//    packs give its segment's key;
//  - an ok frame whose blocks all lie in place has the library's decode of
//    it as its samples, and its invalid counts are the invalid codes the
//    oracle reads below its count;
//  - the frame assembler reading through a reader (standard input,
//    containers), in reads of varying size, finds the chunks it finds in
//    memory (checked for every fourth input size).
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "oracle/dv_oracle.h"
#include "stream/input/frame_assembler.h"
#include "stream/input/stream_error.h"
#include "stream/pipelines/decode_pipeline.h"
#include "stream_description.h"
#include "tessivox.h"

namespace {

namespace ts = tessivox::stream;

[[noreturn]] void Fail(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "fuzz_stream: invariant failed: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

class Frames : public ts::ReportWriter {
public:
    void Frame(const ts::FrameRecord& r) override { list.push_back(r); }
    void Finish(const std::vector<ts::SegmentRecord>&, const ts::RunFacts&) override { finished = true; }
    std::vector<ts::FrameRecord> list;
    bool finished = false;
};

struct Written {
    int channels = 0;
    std::vector<int16_t> samples;
};

class Audio : public ts::SampleSink {
public:
    void Write(int segment, int channels, const int16_t* pcm, int64_t frames) override {
        Written& w = segments[segment];
        if (w.channels != 0 && w.channels != channels) {
            Fail("segment %d written with %d and then %d channels", segment, w.channels, channels);
        }
        w.channels = channels;
        w.samples.insert(w.samples.end(), pcm, pcm + frames * channels);
    }
    std::map<int, Written> segments;
};

// A frame start by its DIF block IDs: header (section type 0, sequence 0, DIF
// block 0), two subcode blocks, VAUX, and an audio block at 480, all of sequence 0.
bool StartsFrame(const uint8_t* p) {
    auto id = [p](int at, int type) { return p[at] >> 5 == type && p[at + 1] >> 4 == 0; };
    return id(0, 0) && p[2] == 0 && id(80, 1) && id(160, 1) && id(240, 2) && id(480, 3);
}
constexpr size_t StartBytes = 482;

int64_t FrameBytes(int system) { return system == 0 ? 120000 : 144000; }

struct Key {
    int system, rate, quantization, channels;
    bool operator==(const Key&) const = default;
};
Key KeyOf(const ts::SegmentRecord& s) { return {s.system, s.sampleRate, s.quantization, s.channels}; }

struct Pack {
    bool present = false;
    int chn = 0, pa = 0, audioMode = 0, smp = 0, qu = 0, afSize = 0;
};
Pack FirstSourcePack(const uint8_t* frame, int system, int block) {
    const uint8_t* b = frame + oracle::SourcePackAt(system, block);
    Pack p;
    p.present = b[3] == 0x50;
    p.afSize = b[4] & 0x3F;
    p.chn = (b[5] >> 5) & 3;
    p.pa = (b[5] >> 4) & 1;
    p.audioMode = b[5] & 15;
    p.smp = (b[7] >> 3) & 7;
    p.qu = b[7] & 7;
    return p;
}

// Whether every DIF sequence of channel block `block` carries the same usable
// source pack (50/60 bit of the frame's system, SMP naming a rate) and the same
// source control pack as its first: nothing for pack recovery to do.
bool Unanimous(const uint8_t* frame, int system, int block) {
    const int sequences = oracle::Geo(system).sequences;
    const uint8_t* first = nullptr;
    for (int seq = block * sequences; seq < (block + 1) * sequences; ++seq) {
        const uint8_t* b = frame + 12000 * seq + 480 + 1280 * (seq % 2 == 0 ? 3 : 0);
        if (b[3] != 0x50 || ((b[6] >> 5) & 1) != system || ((b[7] >> 3) & 7) > 2 || b[1280 + 3] != 0x51) return false;
        if (!first) first = b;
        if (std::memcmp(b + 4, first + 4, 4) != 0 || std::memcmp(b + 1280 + 4, first + 1280 + 4, 4) != 0) return false;
    }
    return true;
}

// The key an ok frame's first-sequence source packs give; channels -1 when
// either 2 or 4 can be right (the second block's packs were voted on).
Key OwnKey(const uint8_t* frame, int system) {
    const Pack p = FirstSourcePack(frame, system, 0);
    const int rates[3] = {48000, 44100, 32000};
    Key k{system, p.smp < 3 ? rates[p.smp] : 0, p.qu == 0 ? 16 : 12, 0};
    if (p.chn == 0) {
        k.channels = p.pa == 0 ? 2 : 1;
    } else if (p.audioMode == 1) {
        k.channels = 1;
    } else {
        k.channels = -1;
    }
    return k;
}

// The channels of a segment, decoded from `frame` one DVDecodeAudio call per
// channel block. The kernel family follows CHN (`twelve`), the invalid code QU.
std::vector<int16_t> LibraryDecode(const uint8_t* frame, const ts::SegmentRecord& s, int samples, bool twelve) {
    const int channels = s.channels;
    std::vector<int16_t> out(static_cast<size_t>(samples * channels));
    std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
    DVAudioFormat f{};
    f.system = s.system;
    f.samples = samples;
    f.quantization = s.quantization == 12 ? 1 : 0;
    const int calls = channels == 4 ? 2 : 1;
    const int per = channels == 4 ? 2 : channels;
    for (int call = 0; call < calls; ++call) {
        f.four_channel = twelve ? 1 : 0;
        f.independent = per == 1 ? 1 : 0;
        f.channel = call;
        const int32_t status = DVDecodeAudio(frame, pcm.data(), &f);
        if (status != DV_AUDIO_OK) Fail("DVDecodeAudio status %d for a %d-channel segment", status, channels);
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < per; ++c) out[i * channels + call * per + c] = pcm[i * per + c];
        }
    }
    return out;
}

// Samples per channel below `samples` that carry the segment's invalid code
// (0x8000, or 0x8040 for 12-bit), as the oracle reads and expands them.
std::vector<int> OracleInvalid(const uint8_t* frame, const ts::SegmentRecord& s, int samples, bool twelve) {
    const int16_t code = static_cast<int16_t>(s.quantization == 12 ? 0x8040 : 0x8000);
    std::vector<int> counts(static_cast<size_t>(s.channels), 0);
    for (int n = 0; n < samples; ++n) {
        if (!twelve) {
            // Stereo: one channel per channel block; mono: the first block.
            for (int c = 0; c < s.channels; ++c) counts[c] += oracle::GetSample16(frame, s.system, c, n) == code;
            continue;
        }
        for (int b = 0; b < (s.channels == 4 ? 2 : 1); ++b) {
            uint16_t first, second;
            oracle::GetGroup12(frame, s.system, b, n, &first, &second);
            counts[2 * b] += oracle::Expand12(first) == code;
            if (s.channels > 1) counts[2 * b + 1] += oracle::Expand12(second) == code;
        }
    }
    return counts;
}

std::string Counts(const std::vector<int>& v) {
    std::string out;
    for (int n : v) {
        if (!out.empty()) out += ' ';
        out += std::to_string(n);
    }
    return out;
}

// A frame whose bytes are the input's from its offset on: all its blocks, in place.
bool InPlace(const ts::FrameRecord& r) {
    return (r.status != ts::FrameStatus::Junk && r.status != ts::FrameStatus::Lost && r.missingBlocks == 0 &&
            r.length == FrameBytes(r.system));
}

void CheckTiling(const uint8_t* data, size_t size, const Frames& frames, const ts::RunFacts& facts) {
    int64_t covered = 0, lastOffset = 0, junkEnd = 0, number = 0;
    int64_t byStatus[ts::StatusCount] = {};
    auto noStartIn = [&](int64_t from, int64_t to, const char* what) {
        for (int64_t p = from; p < to && p + static_cast<int64_t>(StartBytes) <= static_cast<int64_t>(size); ++p) {
            if (data[p] < 0x20 && StartsFrame(data + p)) {
                Fail("a frame start at %lld lies inside %s", (long long)p, what);
            }
        }
    };
    for (const ts::FrameRecord& r : frames.list) {
        if (r.offset < lastOffset || r.length <= 0 || r.offset > covered + 79) {
            Fail("entry at offset %lld, length %lld follows the bytes up to %lld", (long long)r.offset,
                 (long long)r.length, (long long)covered);
        }
        lastOffset = r.offset;
        ++byStatus[static_cast<int>(r.status)];
        if (r.status == ts::FrameStatus::Junk) {
            if (r.frame != -1) Fail("junk at %lld numbered %lld", (long long)r.offset, (long long)r.frame);
            if (r.offset < junkEnd) Fail("junk at %lld overlaps the junk before it", (long long)r.offset);
            junkEnd = r.offset + r.length;
            noStartIn(r.offset, r.offset + r.length, "junk");
        } else {
            if (r.frame != number) Fail("frame numbered %lld after %lld", (long long)r.frame, (long long)number - 1);
            ++number;
            if (r.missingBlocks < 0 || r.missingBlocks > FrameBytes(r.system) / 80 ||
                r.missingAudioBlocks > r.missingBlocks) {
                Fail("frame %lld misses %d blocks, %d audio", (long long)r.frame, r.missingBlocks,
                     r.missingAudioBlocks);
            }
            if (r.missingBlocks == 0 && r.length < FrameBytes(r.system)) {
                Fail("frame %lld of system %d is %lld bytes with no block missing", (long long)r.frame, r.system,
                     (long long)r.length);
            }
        }
        covered = std::max(covered, r.offset + r.length);
    }
    if (covered + 79 < static_cast<int64_t>(size) || covered > static_cast<int64_t>(size) ||
        facts.bytes != static_cast<int64_t>(size)) {
        Fail("entries cover %lld bytes, the run read %lld, the input has %zu", (long long)covered,
             (long long)facts.bytes, size);
    }
    if (facts.frames != number) Fail("%lld frames counted, %lld listed", (long long)facts.frames, (long long)number);
    for (int i = 0; i < ts::StatusCount; ++i) {
        if (facts.byStatus[i] != byStatus[i]) {
            Fail("%lld entries of status %s counted, %lld listed", (long long)facts.byStatus[i],
                 ts::StatusName(static_cast<ts::FrameStatus>(i)), (long long)byStatus[i]);
        }
    }
}

// The channel arrangement a frame's source pack names: 16-bit stereo or one
// channel per block (CHN 0, PA), one 12-bit channel (AUDIO MODE 1) or a pair.
int ArrangementFamily(const ts::SourceFields& f) { return f.chn == 0 ? f.pa : f.audioMode == 1 ? 2 : 3; }

// Whether frames `last` and `first` name different arrangements; true when
// either has no source pack of its own to tell by.
bool ArrangementChanges(const Frames& frames, int64_t last, int64_t first) {
    const ts::FrameRecord *a = nullptr, *b = nullptr;
    for (const ts::FrameRecord& r : frames.list) {
        if (r.frame == last) a = &r;
        if (r.frame == first) b = &r;
    }
    const auto own = [](const ts::FrameRecord* r) {
        return r && r->hasSource && (r->status == ts::FrameStatus::Ok || r->status == ts::FrameStatus::Recovered);
    };
    return !own(a) || !own(b) || ArrangementFamily(a->source) != ArrangementFamily(b->source);
}

void CheckSegments(const uint8_t* data, const Frames& frames, const Audio& audio, const ts::DecodeResult& result) {
    const std::vector<ts::SegmentRecord>& segs = result.segments;
    for (size_t i = 0; i < segs.size(); ++i) {
        const ts::SegmentRecord& s = segs[i];
        if (s.index != static_cast<int>(i) + 1 || s.firstFrame > s.lastFrame ||
            (i > 0 && s.firstFrame <= segs[i - 1].lastFrame)) {
            Fail("segment %d covers frames %lld..%lld", s.index, (long long)s.firstFrame, (long long)s.lastFrame);
        }
        if (i > 0 && KeyOf(s) == KeyOf(segs[i - 1]) &&
            !ArrangementChanges(frames, segs[i - 1].lastFrame, s.firstFrame)) {
            Fail("segment %d begins at frame %lld without a change of system, rate, quantisation, channels or "
                 "channel arrangement",
                 s.index, (long long)s.firstFrame);
        }
    }
    if (audio.segments.size() > segs.size()) {
        Fail("audio for %zu segments, %zu listed", audio.segments.size(), segs.size());
    }

    int64_t invalid = 0;
    size_t k = 0;
    std::vector<int64_t> sums(segs.size(), 0), counts(segs.size(), 0);
    for (const ts::FrameRecord& r : frames.list) {
        for (int n : r.invalid) invalid += n;
        if (r.status == ts::FrameStatus::Junk || r.status == ts::FrameStatus::Truncated) continue;
        while (k < segs.size() && segs[k].lastFrame < r.frame) ++k;
        if (k == segs.size() || segs[k].firstFrame > r.frame) {
            const bool none = r.status == ts::FrameStatus::Silence || r.status == ts::FrameStatus::Lost;
            if (!segs.empty() || !none || r.sampleFrames != 0) {
                Fail("frame %lld (%s, %d sample frames) lies in no segment", (long long)r.frame,
                     ts::StatusName(r.status), r.sampleFrames);
            }
            continue;
        }
        const ts::SegmentRecord& s = segs[k];
        const auto w = audio.segments.find(s.index);
        const int64_t at = sums[k];
        sums[k] += r.sampleFrames;
        ++counts[k];
        if (w == audio.segments.end() || w->second.channels != s.channels ||
            static_cast<int64_t>(w->second.samples.size()) < sums[k] * s.channels) {
            Fail("segment %d written short of frame %lld", s.index, (long long)r.frame);
        }
        const int16_t* emitted = w->second.samples.data() + at * s.channels;
        const int n = r.sampleFrames;
        if (r.status == ts::FrameStatus::Silence || r.status == ts::FrameStatus::Lost) {
            for (int i = 0; i < n * s.channels; ++i) {
                if (emitted[i] != 0) Fail("silent frame %lld has sample %d = %d", (long long)r.frame, i, emitted[i]);
            }
        }
        if ((r.status != ts::FrameStatus::Ok && r.status != ts::FrameStatus::Recovered) || !InPlace(r)) continue;
        if (r.system != s.system) {
            Fail("frame %lld of system %d in a segment of %d", (long long)r.frame, r.system, s.system);
        }
        const uint8_t* frame = data + r.offset;
        if (r.status == ts::FrameStatus::Recovered && Unanimous(frame, r.system, 0) &&
            (s.channels != 4 || Unanimous(frame, r.system, 1))) {
            Fail("frame %lld is recovered although every sequence carries the same packs", (long long)r.frame);
        }
        if (r.status != ts::FrameStatus::Ok) continue;
        const uint8_t* pack = frame + oracle::SourcePackAt(r.system, 0);
        if (pack[3] != 0x50 || pack[1280 + 3] != 0x51) {
            Fail("ok frame %lld lacks a source or control pack in its first sequence", (long long)r.frame);
        }
        const Key own = OwnKey(frame, r.system);
        Key want = own;
        if (want.channels == -1) {
            const Pack second = FirstSourcePack(frame, r.system, 1);
            const bool pair = second.present && second.chn != 0 && (second.audioMode == 0 || second.audioMode == 2);
            want.channels = s.channels == 4 && pair ? 4 : 2;
        }
        if (!(want == KeyOf(s))) {
            Fail("ok frame %lld: its packs give %d %d Hz %d-bit %d channels, its segment %d %d Hz %d-bit %d channels",
                 (long long)r.frame, want.system, want.rate, want.quantization, want.channels, s.system, s.sampleRate,
                 s.quantization, s.channels);
        }
        const bool twelve = FirstSourcePack(frame, r.system, 0).chn != 0;
        const std::vector<int16_t> library = LibraryDecode(frame, s, n, twelve);
        for (int i = 0; i < n * s.channels; ++i) {
            if (emitted[i] != library[i]) {
                Fail("ok frame %lld, sample frame %d channel %d: written %d, the library decodes %d",
                     (long long)r.frame, i / s.channels, i % s.channels, emitted[i], library[i]);
            }
        }
        DV_AudioParam p{};
        std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
        const int32_t status = DV_AudioDec(frame, pcm.data(), &p);
        if (status == DV_AUDIO_NO_SOURCE_PACK) {
            Fail("ok frame %lld: DV_AudioDec finds no source pack", (long long)r.frame);
        }
        if (status == DV_AUDIO_OK && (p.channels == s.channels || (s.channels == 4 && p.channels == 2))) {
            // The library converts at most a channel block's capacity of its kernel family.
            const bool twelve = p.chn != 0;
            const int capacity = r.system == 0 ? (twelve ? 1080 : 1620) : (twelve ? 1296 : 1944);
            const int want = std::min({p.samples, p.max_samples, capacity});
            if (want != n) {
                Fail("ok frame %lld: %d sample frames written, DV_AudioDec gives %d (at most %d, capacity %d)",
                     (long long)r.frame, n, p.samples, p.max_samples, capacity);
            }
        }
        const std::vector<int> census = OracleInvalid(frame, s, n, twelve);
        if (census != r.invalid) {
            Fail("ok frame %lld: the census counts invalid samples %s per channel, the oracle reads %s",
                 (long long)r.frame, Counts(r.invalid).c_str(), Counts(census).c_str());
        }
    }
    for (size_t i = 0; i < segs.size(); ++i) {
        const ts::SegmentRecord& s = segs[i];
        const auto w = audio.segments.find(s.index);
        const int64_t written =
            w == audio.segments.end() ? 0 : static_cast<int64_t>(w->second.samples.size()) / std::max(1, s.channels);
        if (written != sums[i] || s.sampleFrames != sums[i] || s.frames != counts[i]) {
            Fail("segment %d: %lld sample frames written, %lld recorded, %lld the sum of its %lld frames (%lld listed)",
                 s.index, (long long)written, (long long)s.sampleFrames, (long long)sums[i], (long long)s.frames,
                 (long long)counts[i]);
        }
    }
    if (invalid != result.facts.invalidSamples) {
        Fail("%lld invalid samples counted, %lld listed", (long long)result.facts.invalidSamples, (long long)invalid);
    }
}

// Chunks with adjacent junk joined: a reader's junk may come in other pieces.
std::vector<ts::Chunk> Chunks(ts::FrameAssembler& finder, const uint8_t* data) {
    std::vector<ts::Chunk> out;
    ts::Chunk c;
    while (finder.Next(c)) {
        if (c.kind == ts::ChunkKind::Frame && !c.assembled) {
            if (c.bytes == nullptr || std::memcmp(c.bytes, data + c.offset, static_cast<size_t>(c.length)) != 0) {
                Fail("the chunk at %lld does not hold the input's bytes there", (long long)c.offset);
            }
        }
        c.bytes = nullptr;
        if (c.kind == ts::ChunkKind::Junk && !out.empty() && out.back().kind == ts::ChunkKind::Junk) {
            out.back().length += c.length;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void CheckReaderFinder(const uint8_t* data, size_t size) {
    ts::FrameAssembler inMemory(data, size);
    const std::vector<ts::Chunk> want = Chunks(inMemory, data);
    size_t at = 0;
    uint32_t state = static_cast<uint32_t>(size) * 2654435761u + 1;
    ts::FrameAssembler reader([&](uint8_t* buffer, size_t room) {
        state = state * 1664525u + 1013904223u;
        const size_t sizes[4] = {13, 4093, 65536, 200000};
        const size_t n = std::min({room, size - at, 1 + (state >> 8) % sizes[state >> 30]});
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    });
    const std::vector<ts::Chunk> got = Chunks(reader, data);
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i >= want.size() || i >= got.size() || got[i].kind != want[i].kind || got[i].offset != want[i].offset ||
            got[i].length != want[i].length || got[i].system != want[i].system ||
            got[i].dsfMismatch != want[i].dsfMismatch || got[i].assembled != want[i].assembled ||
            got[i].missing.all != want[i].missing.all || got[i].missing.audioBits != want[i].missing.audioBits) {
            const ts::Chunk& g = i < got.size() ? got[i] : ts::Chunk{};
            const ts::Chunk& w = i < want.size() ? want[i] : ts::Chunk{};
            Fail("chunk %zu: through a reader kind %d at %lld, %lld bytes; in memory kind %d at %lld, %lld bytes", i,
                 static_cast<int>(g.kind), (long long)g.offset, (long long)g.length, static_cast<int>(w.kind),
                 (long long)w.offset, (long long)w.length);
        }
    }
    if (reader.BytesRead() != static_cast<int64_t>(size)) {
        Fail("the reader's finder read %lld of %zu bytes", (long long)reader.BytesRead(), size);
    }
}

// Behaviour classes: each pair of neighbouring entries' statuses with whether a
// segment begins between them, and the number of segments.
void ObserveRun(const Frames& frames, const ts::DecodeResult& result) {
    int previous = 6;
    size_t k = 0;
    for (const ts::FrameRecord& r : frames.list) {
        bool starts = false;
        while (k < result.segments.size() && result.segments[k].firstFrame <= r.frame) {
            starts = result.segments[k++].firstFrame == r.frame;
        }
        const int status = static_cast<int>(r.status);
        fuzz::Behaviour(1)
            .Add(static_cast<uint32_t>(previous), 7)
            .Add(static_cast<uint32_t>(status), 6)
            .Add(starts, 2)
            .Observe();
        previous = status;
    }
    fuzz::Behaviour(2).Add(static_cast<uint32_t>(result.segments.size()), 16).Observe();
}

void Run(const uint8_t* data, size_t size) {
    // A reader's finder takes a 4.6 MB buffer: checked on one input size in four, to keep the pace.
    if (size % 4 == 0) CheckReaderFinder(data, size);
    ts::DecodeOptions options;
    options.input = "fuzz input";
    options.errors = ts::ErrorMode::Hold;
    Frames frames;
    Audio audio;
    ts::DecodeResult result;
    try {
        result = ts::DecodeMemory(data, size, options, &frames, audio);
    } catch (const ts::StreamError& e) {
        for (size_t p = 0; p + StartBytes <= size; ++p) {
            if (StartsFrame(data + p)) Fail("\"%s\", yet a frame starts at %zu", e.what(), p);
        }
        return;
    }
    if (!frames.finished) Fail("the report was not finished");
    CheckTiling(data, size, frames, result.facts);
    CheckSegments(data, frames, audio, result);
    ObserveRun(frames, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::stream::IsDescription(data, size)) {
        Run(data, size);
        return 0;
    }
    const std::vector<uint8_t> stream = fuzz::stream::Expand(data, size);
    Run(stream.data(), stream.size());
    return 0;
}
