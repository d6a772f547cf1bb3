#include "stream/pipelines/decode_pipeline.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>

#include <sys/stat.h>

#include "api/kernel_table.h"
#include "stream/output/atomic_output.h"
#include "stream/output/audio_file.h"
#include "stream/analysis/census.h"
#include "stream/analysis/deemphasis.h"
#include "stream/input/dv_input.h"
#include "stream/input/frame_finder.h"
#include "stream/analysis/frame_labels.h"
#include "stream/input/mapped_file.h"
#include "stream/analysis/pack_recovery.h"
#include "stream/output/resampler.h"
#include "stream/analysis/segmenter.h"
#include "stream/input/stream_error.h"
#include "stream/pipelines/worker_pool.h"

namespace tessivox::stream {
namespace {

namespace fs = std::filesystem;

// Frames a pack-less frame may wait for a later frame to borrow from, holding its bytes.
constexpr size_t MaxHeldFrames = 64;
constexpr size_t MaxBatchFrames = 48;
constexpr size_t MaxNotCleanLines = 20;
// A batch ends early after this much junk, so a long junk run is not searched in one go.
constexpr int64_t MaxBatchJunk = 16 * 1024 * 1024;

struct Item {
    ChunkKind kind = ChunkKind::Junk;
    int64_t offset = 0, length = 0, number = -1;
    int system = 0;
    bool dsfMismatch = false;
    const uint8_t* frame = nullptr;  // the frame's bytes: `bytes`, or the mapped input
    std::vector<uint8_t> bytes;
    FramePacks packs;
    Arrangement arr;
    bool own = false;  // its own packs describe decodable audio
    int samples = 0;
    std::vector<int16_t> pcm;
    std::vector<int> invalid;
    FilledBlocks filled;
    Timecode tc;
    Recorded rec;
};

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

// Decodes `samples` sample frames with arrangement `a`, counts the errors and
// applies the error mode.
void DecodeFrame(Item& it, const Arrangement& a, int samples, ErrorMode mode) {
    DecodeRaw(it.frame, it.system, a, it.pcm);
    const int code = InvalidCodeOf(a);
    it.samples = samples;
    it.pcm.resize(static_cast<size_t>(samples * a.channels));
    it.invalid = CountInvalid(it.pcm.data(), samples, a.channels, static_cast<int16_t>(code));
    const bool both = a.layout == Layout::Stereo16 || a.layout == Layout::Four12;
    const int first = both ? 0 : a.block;
    it.filled = CountFilledBlocks(it.frame, it.system, first, both ? 1 : first,
                                  a.quantization == 12 && a.layout != Layout::Stereo16 && a.layout != Layout::Mono16);
    for (const int n : it.invalid) {
        if (n > 0) {
            ApplyErrorMode(mode, it.pcm.data(), samples, a.channels, static_cast<int16_t>(code));
            break;
        }
    }
}

void Analyze(Item& it, const DecodeOptions& o) {
    it.tc = ReadTimecode(it.frame, it.system);
    it.rec = ReadRecorded(it.frame, it.system);
    it.packs = ReadFramePacks(it.frame, it.system);
    it.arr = ArrangementOf(it.packs, it.system, o.pair);
    it.own = it.arr.layout != Layout::None;
    if (!it.own) return;
    const SourceFields f = ParseSource(it.packs.block[0].source.body);
    DecodeFrame(it, it.arr, PackSamples(f, it.system, f.chn != 0), o.errors);
}

// An ostream over an AtomicOutput.
class OutputBuf : public std::streambuf {
public:
    explicit OutputBuf(AtomicOutput& out) : out_(out) { setp(buf_, buf_ + sizeof buf_); }
    int sync() override {
        out_.Write(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(buf_, buf_ + sizeof buf_);
        return 0;
    }
    int_type overflow(int_type c) override {
        sync();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return c;
    }

private:
    AtomicOutput& out_;
    char buf_[65536];
};

std::string ChannelMode(int channels) {
    switch (channels) {
        case 1:
            return "mono";
        case 2:
            return "stereo";
        default:
            return std::to_string(channels) + "-channel";
    }
}

std::string Encoder() { return std::string("tessivox ") + TESSIVOX_VERSION; }

bool WrittenInPlace(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

struct Segment {
    SegmentRecord rec;
    Arrangement arr;
    int64_t phase = 0;
    std::unique_ptr<AudioFileWriter> writer;
    // The first segment is written under OUT and renamed to STEM-001.EXT if a
    // second segment follows. A device or FIFO named as OUT is written in place,
    // so there the first segment goes to both from the start.
    bool stemAtCommit = false;
    std::unique_ptr<AudioFileWriter> stemWriter;
    std::string stemError;
    std::unique_ptr<Deemphasis> deemph;
    std::unique_ptr<Resampler> resampler;
    std::vector<int16_t> pending;  // sample frames gathered for fewer, larger writes
    // Four-channel 12-bit audio is also written as its first pair, in case the
    // second pair turns out to hold nothing but invalid samples.
    std::unique_ptr<AudioFileWriter> pairWriter, pairStemWriter;
    std::vector<int16_t> pairBuffer;
    int64_t secondPairInvalid = 0, secondPairSamples = 0;
};

constexpr size_t WriteSamples = size_t{1} << 17;

class Sequencer {
public:
    Sequencer(const DecodeOptions& o, ReportWriter* report, RunFacts& facts, SampleSink* sink = nullptr)
        : o_(o), report_(report), facts_(facts), sink_(sink) {}

    // Takes `it` over only when it has to wait; otherwise it stays the caller's.
    void Push(Item& it) {
        if (it.kind == ChunkKind::Frame) latest_ = it.number;
        if (it.kind == ChunkKind::Frame && it.own) {
            while (!queue_.empty()) SettleFront(&it);
            Emit(it, it.arr,
                 it.packs.block[0].Recovered() || SecondRecovered(it) ? FrameStatus::Recovered : FrameStatus::Ok, -1);
            last_ = Ref{it.number, it.system, it.packs, it.arr};
            return;
        }
        if (it.kind != ChunkKind::Frame && queue_.empty()) {
            Record(it, FrameStatus::Truncated);
            return;
        }
        queue_.push_back(std::move(it));
        Item& q = queue_.back();
        if (q.kind == ChunkKind::Frame) {
            if (held_ >= MaxHeldFrames) {
                q.frame = nullptr;
                q.bytes.clear();
                q.bytes.shrink_to_fit();
            } else {
                ++held_;
            }
        }
        // A held frame whose earlier neighbour is at least as near as any later one can go.
        while (!queue_.empty()) {
            Item& f = queue_.front();
            if (f.kind == ChunkKind::Frame && !(last_ && latest_ - f.number >= f.number - last_->number)) break;
            SettleFront(nullptr);
        }
    }

    void Finish() {
        while (!queue_.empty()) SettleFront(nullptr);
        FlushJunk();
        Close();
        SettleFirst(true);
        if (single_) {
            single_->Commit();
            files.push_back(o_.output);
        }
    }

    std::vector<SegmentRecord> segments;
    std::vector<std::string> files;  // committed, in order

private:
    struct Ref {
        int64_t number;
        int system;
        FramePacks packs;
        Arrangement arr;
    };

    static bool SecondRecovered(const Item& it) {
        const bool usesSecond = it.arr.layout == Layout::Four12 || it.arr.block == 1;
        return usesSecond && it.packs.block[1].Recovered();
    }

    void SettleFront(const Item* next) {
        Item it = std::move(queue_.front());
        queue_.pop_front();
        if (it.kind != ChunkKind::Frame) {
            Record(it, FrameStatus::Truncated);
            return;
        }
        if (it.frame) --held_;
        const bool hasPrev = last_.has_value();
        const bool usePrev = hasPrev && (!next || it.number - last_->number <= next->number - it.number);
        if (!usePrev && !next) {
            RecordOrphan(it);
            return;
        }
        const Ref source = usePrev ? *last_ : Ref{next->number, next->system, next->packs, next->arr};
        const bool undecodable = it.packs.block[0].source.found;  // packs present, audio not decodable
        if (source.system != it.system || !it.frame || undecodable) {
            Emit(it, source.arr, FrameStatus::Silence, source.number);
            return;
        }
        it.packs = source.packs;
        it.packs.borrowed = true;
        it.packs.borrowedFrom = source.number;
        Emit(it, source.arr, FrameStatus::Borrowed, source.number);
    }

    void Emit(Item& it, const Arrangement& arr, FrameStatus status, int64_t borrowedFrom) {
        if (!seg_ || !seg_->arr.SameSegment(arr)) Open(arr, it);
        Segment& s = *seg_;
        int samples = it.samples;
        if (status == FrameStatus::Ok || status == FrameStatus::Recovered) {
            if (arr.system == 0 && arr.sampleRate == 48000 && samples == 1600) s.phase = 0;
        } else {
            samples = NominalSamples(arr.system, arr.sampleRate, s.phase);
            if (status == FrameStatus::Borrowed) {
                DecodeFrame(it, arr, samples, o_.errors);
            } else {
                it.samples = samples;
                it.pcm.assign(static_cast<size_t>(samples * arr.channels), 0);
                it.invalid.assign(static_cast<size_t>(arr.channels), 0);
            }
        }
        ++s.phase;
        if (arr.layout == Layout::Four12 && it.invalid.size() == 4 && status != FrameStatus::Silence) {
            s.secondPairInvalid += it.invalid[2] + it.invalid[3];
            s.secondPairSamples += 2 * samples;
        }
        if (s.deemph && arr.emphasis) s.deemph->Process(it.pcm.data(), samples);
        if (arr.emphasis) s.rec.emphasis = true;
        Write(s, it.pcm.data(), samples);
        s.rec.lastFrame = it.number;
        ++s.rec.frames;
        s.rec.sampleFrames += samples;
        for (int n : it.invalid) facts_.invalidSamples += n;
        FrameRecord r = Base(it, status);
        r.sampleFrames = samples;
        r.borrowedFrom = borrowedFrom;
        r.invalid = it.invalid;
        r.filled = it.filled;
        const BlockPacks& b = it.packs.block[0];
        r.hasSource = b.source.found;
        if (r.hasSource) r.source = ParseSource(b.source.body);
        r.hasControl = b.control.found;
        if (r.hasControl) r.control = ParseControl(b.control.body);
        if (!it.packs.borrowed) {
            r.packSequence = b.source.sequence;
            r.copies = b.source.copies;
            const int sequences = LayoutFor(it.system).sequences;
            r.agreed = b.source.Agreed() && b.control.Agreed() && b.source.copies == sequences &&
                       b.control.copies == sequences;
        }
        Report(r);
    }

    FrameRecord Base(const Item& it, FrameStatus status) const {
        FrameRecord r;
        r.frame = it.number;
        r.offset = it.offset;
        r.length = it.length;
        r.system = it.system;
        r.status = status;
        r.dsfMismatch = it.dsfMismatch;
        r.timecode = it.tc.Text();
        if (!it.rec.date.empty() || !it.rec.time.empty()) {
            r.recorded = it.rec.date + (it.rec.date.empty() || it.rec.time.empty() ? "" : " ") + it.rec.time;
        }
        return r;
    }

    void Record(const Item& it, FrameStatus status) {
        if (it.kind == ChunkKind::Junk) {
            FrameRecord r;
            r.status = FrameStatus::Junk;
            r.offset = it.offset;
            r.length = it.length;
            Report(r);
            return;
        }
        Report(Base(it, status));
    }

    // A frame without packs in a stream where no frame has any.
    void RecordOrphan(const Item& it) {
        FrameRecord r = Base(it, FrameStatus::Silence);
        Report(r);
    }

    // Junk comes in pieces of a bounded size; adjacent pieces are one run.
    void Report(const FrameRecord& r) {
        if (r.status == FrameStatus::Junk) {
            if (junk_ && junk_->offset + junk_->length == r.offset) {
                junk_->length += r.length;
            } else {
                FlushJunk();
                junk_ = r;
            }
            return;
        }
        FlushJunk();
        Counted(r);
    }

    void FlushJunk() {
        if (!junk_) return;
        const FrameRecord r = *junk_;
        junk_.reset();
        Counted(r);
    }

    void Counted(const FrameRecord& r) {
        ++facts_.byStatus[static_cast<int>(r.status)];
        int64_t invalid = 0;
        for (int n : r.invalid) invalid += n;
        if (r.status != FrameStatus::Ok || invalid > 0 || r.filled.even + r.filled.odd > 0) {
            if (facts_.notClean.size() < MaxNotCleanLines) facts_.notClean.push_back(Describe(r, invalid));
            ++facts_.notCleanCount;
        }
        if (report_) report_->Frame(r);
    }

    static std::string Describe(const FrameRecord& r, int64_t invalid) {
        if (r.status == FrameStatus::Junk) {
            return "junk: " + std::to_string(r.length) + " bytes at offset " + std::to_string(r.offset);
        }
        std::string s = "frame " + std::to_string(r.frame) + " at offset " + std::to_string(r.offset) + ": " +
                        StatusName(r.status);
        if (r.status == FrameStatus::Truncated) s += " (" + std::to_string(r.length) + " bytes)";
        if (r.borrowedFrom >= 0) s += " (packs of frame " + std::to_string(r.borrowedFrom) + ")";
        if (invalid > 0) s += ", " + std::to_string(invalid) + " invalid samples";
        if (r.filled.even + r.filled.odd > 0) {
            char value[16] = "";
            if (r.filled.value >= 0) {
                std::snprintf(value, sizeof value, " of 0x%0*X", r.source.qu != 0 ? 3 : 4, r.filled.value);
            }
            s += ", filled audio DIF blocks" + std::string(value) + ": " + std::to_string(r.filled.even) + " in even, " +
                 std::to_string(r.filled.odd) + " in odd sequences";
        }
        return s;
    }

    void Open(const Arrangement& arr, const Item& first) {
        Close();
        seg_ = std::make_unique<Segment>();
        Segment& s = *seg_;
        s.arr = arr;
        s.rec.index = static_cast<int>(segments.size()) + 1;
        s.rec.firstFrame = s.rec.lastFrame = first.number;
        s.rec.system = arr.system;
        s.rec.sampleRate = arr.sampleRate;
        s.rec.quantization = arr.quantization;
        s.rec.channels = arr.channels;
        s.rec.locked = arr.locked;
        s.rec.channelNote = arr.note;
        if (o_.deemphasis) {
            s.deemph = std::make_unique<Deemphasis>(arr.channels, arr.sampleRate);
            s.rec.deemphasised = true;
        }
        if (o_.output.empty()) return;
        if (o_.resample > 0) {
            if (!single_) {
                single_ = std::make_unique<AudioFileWriter>(FileOf(o_.output, arr, first, o_.resample), Inputs());
                singleChannels_ = arr.channels;
            }
            s.rec.file = o_.output;
            s.resampler = std::make_unique<Resampler>(singleChannels_, arr.sampleRate, o_.resample);
            return;
        }
        if (o_.output == "-") {
            if (s.rec.index > 1) {
                throw StreamError(ErrorKind::Output,
                                  "the audio changes at frame " + std::to_string(first.number) +
                                      " and standard output takes one segment: name an output file or use --resample");
            }
            s.writer = std::make_unique<AudioFileWriter>(FileOf("-", arr, first, arr.sampleRate), Inputs());
            s.rec.file = "-";
            return;
        }
        if (s.rec.index == 2) SettleFirst(false);
        s.rec.file = SegmentPath(o_.output, s.rec.index, 2);
        if (s.rec.index == 1) {
            s.writer = std::make_unique<AudioFileWriter>(FileOf(o_.output, arr, first, arr.sampleRate), Inputs());
            if (!WrittenInPlace(o_.output)) {
                s.stemAtCommit = true;
                s.rec.file = o_.output;
                OpenPairWriters(s, first, o_.output, "");
                return;
            }
            try {
                s.stemWriter =
                    std::make_unique<AudioFileWriter>(FileOf(s.rec.file, arr, first, arr.sampleRate), Inputs());
            } catch (const StreamError& e) {
                s.stemError = e.what();
            }
            s.rec.file = o_.output;
            OpenPairWriters(s, first, o_.output, s.stemWriter ? SegmentPath(o_.output, 1, 2) : "");
            return;
        }
        s.writer = std::make_unique<AudioFileWriter>(FileOf(s.rec.file, arr, first, arr.sampleRate), Inputs());
        OpenPairWriters(s, first, s.rec.file, "");
    }

    void OpenPairWriters(Segment& s, const Item& first, const std::string& path, const std::string& stem) {
        if (s.arr.layout != Layout::Four12 || s.writer->CanKeepChannels()) return;
        Arrangement pair = s.arr;
        pair.layout = Layout::Pair12;
        pair.channels = 2;
        s.pairWriter = std::make_unique<AudioFileWriter>(FileOf(path, pair, first, pair.sampleRate), Inputs());
        if (!stem.empty()) {
            s.pairStemWriter = std::make_unique<AudioFileWriter>(FileOf(stem, pair, first, pair.sampleRate), Inputs());
        }
    }

    // Commits the first segment as OUT when it is the only one, else as STEM-001.EXT.
    void SettleFirst(bool only) {
        if (!first_) return;
        std::unique_ptr<Segment> s = std::move(first_);
        if (only) {
            s->writer->Commit();
            files.push_back(o_.output);
            return;
        }
        if (s->stemAtCommit) {
            s->writer->Commit(SegmentPath(o_.output, 1, 2));
        } else {
            if (!s->stemWriter) throw StreamError(ErrorKind::Output, s->stemError);
            s->stemWriter->Commit();
        }
        segments[0].file = SegmentPath(o_.output, 1, 2);
        files.push_back(segments[0].file);
    }

    void Close() {
        if (!seg_) return;
        Segment& s = *seg_;
        if (s.writer || sink_) Flush(s);
        if (s.arr.layout == Layout::Four12 && s.secondPairSamples > 0 && s.secondPairInvalid == s.secondPairSamples &&
            s.writer) {
            if (s.pairWriter) {
                s.writer = std::move(s.pairWriter);
                s.stemWriter = std::move(s.pairStemWriter);
            } else {
                s.writer->KeepChannels(2);
                if (s.stemWriter) s.stemWriter->KeepChannels(2);
            }
            s.rec.channels = 2;
            s.rec.channelNote = "every sample of the second pair is invalid throughout the segment";
        }
        s.pairWriter.reset();
        s.pairStemWriter.reset();
        s.rec.expectedSampleFrames = ExpectedSamples(s.rec.system, s.rec.sampleRate, s.rec.frames);
        if (s.resampler) {
            const std::vector<int16_t> rest = s.resampler->Flush();
            single_->Write(rest.data(), static_cast<int64_t>(rest.size()) / singleChannels_);
        }
        segments.push_back(s.rec);
        if (s.stemAtCommit || s.stemWriter || !s.stemError.empty()) {
            first_ = std::move(seg_);
            return;
        }
        if (s.writer) {
            s.writer->Commit();
            files.push_back(s.rec.file);
        }
        seg_.reset();
    }

    std::vector<std::string> Inputs() const { return {o_.input}; }

    AudioFileRequest FileOf(const std::string& path, const Arrangement& arr, const Item& first, int rate) const {
        AudioFileRequest file;
        file.path = path;
        file.channels = arr.channels;
        file.sampleRate = rate;
        const std::string source = "DV " + SystemName(arr.system) + " " + std::to_string(arr.quantization) + "-bit tape";
        file.bext.description = "tessivox decode of " + fs::path(o_.input).filename().string();
        file.bext.originator = "tessivox";
        file.bext.originationDate = first.rec.date;
        file.bext.originationTime = first.rec.time;
        file.bext.timeReference = TimecodeSamples(first.tc, arr.system, rate);
        const std::string mode = ",M=" + ChannelMode(arr.channels);
        file.bext.codingHistory = "A=PCM,F=" + std::to_string(arr.sampleRate) + ",W=" +
                                  std::to_string(arr.quantization) + mode + ",T=" + source + "\r\n" +
                                  "A=PCM,F=" + std::to_string(arr.sampleRate) + ",W=16" + mode + ",T=" + Encoder() +
                                  " decode\r\n";
        if (rate != arr.sampleRate) {
            file.bext.codingHistory +=
                "A=PCM,F=" + std::to_string(rate) + ",W=16" + mode + ",T=" + Encoder() + " resample\r\n";
        }
        file.tags = {{"DESCRIPTION", file.bext.description},
                     {"SOURCE", fs::path(o_.input).filename().string()},
                     {"ENCODER", Encoder()},
                     {"CODING_HISTORY", file.bext.codingHistory}};
        if (!first.rec.date.empty()) file.tags.emplace_back("ORIGINATION_DATE", first.rec.date);
        if (!first.rec.time.empty()) file.tags.emplace_back("ORIGINATION_TIME", first.rec.time);
        if (first.tc.present) {
            file.tags.emplace_back("TIMECODE", first.tc.Text());
            file.tags.emplace_back("TIME_REFERENCE", std::to_string(file.bext.timeReference));
        }
        return file;
    }

    void Write(Segment& s, const int16_t* pcm, int samples) {
        if (s.writer || sink_) {
            s.pending.insert(s.pending.end(), pcm, pcm + static_cast<size_t>(samples) * s.arr.channels);
            if (s.pending.size() >= WriteSamples) Flush(s);
        } else if (s.resampler) {
            const int in = s.arr.channels, out = singleChannels_;
            const int16_t* data = pcm;
            if (in != out) {
                mapped_.resize(static_cast<size_t>(samples * out));
                for (int i = 0; i < samples; ++i) {
                    for (int c = 0; c < out; ++c) mapped_[i * out + c] = pcm[i * in + std::min(c, in - 1)];
                }
                data = mapped_.data();
            }
            const std::vector<int16_t> r = s.resampler->Process(data, samples);
            single_->Write(r.data(), static_cast<int64_t>(r.size()) / out);
        }
    }

    void Flush(Segment& s) {
        if (s.pending.empty()) return;
        const int64_t frames = static_cast<int64_t>(s.pending.size()) / s.arr.channels;
        if (sink_) sink_->Write(s.rec.index, s.arr.channels, s.pending.data(), frames);
        if (s.writer) s.writer->Write(s.pending.data(), frames);
        if (s.stemWriter) s.stemWriter->Write(s.pending.data(), frames);
        if (s.pairWriter) {
            s.pairBuffer.resize(static_cast<size_t>(2 * frames));
            for (int64_t i = 0; i < frames; ++i) {
                s.pairBuffer[2 * i] = s.pending[4 * i];
                s.pairBuffer[2 * i + 1] = s.pending[4 * i + 1];
            }
            s.pairWriter->Write(s.pairBuffer.data(), frames);
            if (s.pairStemWriter) s.pairStemWriter->Write(s.pairBuffer.data(), frames);
        }
        s.pending.clear();
    }

    const DecodeOptions& o_;
    ReportWriter* report_;
    RunFacts& facts_;
    SampleSink* sink_;
    std::deque<Item> queue_;
    size_t held_ = 0;
    int64_t latest_ = -1;
    std::optional<Ref> last_;
    std::optional<FrameRecord> junk_;
    std::unique_ptr<Segment> seg_;
    std::unique_ptr<Segment> first_;  // closed, not yet committed
    std::unique_ptr<AudioFileWriter> single_;
    int singleChannels_ = 0;
    std::vector<int16_t> mapped_;
};

// Finds, analyses and sequences every chunk of the stream; returns the frames
// found. `inPlace`: chunk bytes stay valid for the whole run (a mapped file, a
// stream in memory) and are decoded where they lie.
int64_t SequenceStream(FrameFinder& finder, MappedFile* map, bool inPlace, const DecodeOptions& o, Sequencer& seq,
                       const ProgressFn& progress, int64_t total) {
    // Eight frames a thread, up to MaxBatchFrames, so many threads do not make
    // the resident size grow with them.
    const size_t batchFrames = std::min(MaxBatchFrames, static_cast<size_t>(std::max(1, o.threads)) * 8);
    // The bytes of the batch being analysed while the next is found.
    const int64_t batchBytes = static_cast<int64_t>(batchFrames + 2) * Frame625Bytes;
    // Items are reused from batch to batch, so frame buffers are not allocated per
    // frame. With more than one thread, one batch is decoded and sequenced while
    // the next is read; the sequencer still sees every item in stream order.
    std::vector<Item> batches[2];
    WorkerPool pool(o.threads);
    std::future<void> busy;
    int64_t number = 0;
    for (int which = 0;; which ^= 1) {
        std::vector<Item>& batch = batches[which];
        size_t used = 0, frames = 0;
        int64_t junk = 0;
        Chunk c;
        if (map) map->Advance(finder.BytesRead() - batchBytes, finder.BytesRead() + batchBytes);
        while (frames < batchFrames && junk < MaxBatchJunk && finder.Next(c)) {
            if (c.kind == ChunkKind::Junk) junk += c.length;
            if (used == batch.size()) batch.emplace_back();
            Item& it = batch[used++];
            it.kind = c.kind;
            it.offset = c.offset;
            it.length = c.length;
            it.system = c.system;
            it.dsfMismatch = c.dsfMismatch;
            it.number = c.kind == ChunkKind::Junk ? -1 : number++;
            it.own = false;
            it.samples = 0;
            it.frame = nullptr;
            it.invalid.clear();
            it.filled = {};
            if (c.kind == ChunkKind::Frame) {
                if (inPlace) {
                    it.frame = c.bytes;
                } else {
                    it.bytes.assign(c.bytes, c.bytes + c.length);
                    it.frame = it.bytes.data();
                }
                ++frames;
            }
        }
        if (busy.valid()) busy.get();
        if (used == 0) break;
        auto step = [&batch, used, &o, &seq, &pool] {
            // Each thread takes a run of neighbouring frames: the page faults of
            // a mapped input then fall on page tables of their own.
            const size_t parts = static_cast<size_t>(std::max(1, o.threads));
            pool.Run(parts, [&batch, &o, used, parts](size_t part) {
                for (size_t i = part * used / parts; i < (part + 1) * used / parts; ++i) {
                    if (batch[i].kind == ChunkKind::Frame) Analyze(batch[i], o);
                }
            });
            for (size_t i = 0; i < used; ++i) seq.Push(batch[i]);
        };
        if (o.threads > 1) {
            busy = std::async(std::launch::async, step);
        } else {
            step();
        }
        if (progress) progress(number, finder.BytesRead(), total);
    }
    return number;
}

// Sequences every chunk of `input`, mapped in place when it is a raw DV file;
// throws when it holds no DV frame.
void DecodeFrom(DvInput& input, const DecodeOptions& o, Sequencer& seq, RunFacts& facts, const ProgressFn& progress) {
    MappedFile map(input.Kind() == "raw DV" ? o.input : "");
    FrameFinder finder = map.Data() ? FrameFinder(map.Data(), map.Size())
                                  : FrameFinder([&](uint8_t* b, size_t n) { return input.Read(b, n); });
    const int64_t number = SequenceStream(finder, map.Data() ? &map : nullptr, map.Data() != nullptr, o, seq, progress,
                                          input.SizeHint());
    facts.frames = number;
    facts.bytes = finder.BytesRead();
    if (number == 0) {
        const std::string note = input.Note();
        throw StreamError(ErrorKind::Input, note.empty() ? o.input + " holds no DV frame"
                                                         : note + "; scanned as raw DV, it holds no DV frame");
    }
}

void CheckOutput(const DecodeOptions& o) {
    if (o.output.empty() || o.output == "-") return;
    std::error_code ec;
    if (fs::is_directory(o.output, ec)) throw StreamError(ErrorKind::Output, o.output + " is a directory");
    if (SameFile(o.output, o.input)) {
        throw StreamError(ErrorKind::Output, o.output + " is the input; name another output");
    }
}

}  // namespace

bool DecodeResult::Clean() const {
    return facts.byStatus[static_cast<int>(FrameStatus::Ok)] == facts.frames &&
           facts.byStatus[static_cast<int>(FrameStatus::Junk)] == 0 && facts.invalidSamples == 0;
}

std::string SegmentPath(const std::string& output, int index, int count) {
    if (count <= 1) return output;
    const fs::path p(output);
    char number[24];
    std::snprintf(number, sizeof number, "-%03d", index);
    return (p.parent_path() / (p.stem().string() + number + p.extension().string())).string();
}

DecodeResult RunDecode(const DecodeOptions& o, const ProgressFn& progress) {
    CheckOutput(o);
    std::unique_ptr<DvInput> input = DvInput::Open(o.input);
    DecodeResult result;
    RunFacts& facts = result.facts;
    facts.input = o.input;
    facts.inputKind = input->Kind();
    facts.errors = ErrorModeName(o.errors);
    facts.resampledTo = o.resample;
    if (o.resample > 0) facts.resampledFile = o.output;

    std::unique_ptr<AtomicOutput> reportFile;
    std::unique_ptr<OutputBuf> reportBuf;
    std::unique_ptr<std::ostream> reportStream;
    std::ostream* reportOut = nullptr;
    bool csv = false;
    if (!o.report.empty()) {
        const std::string ext = fs::path(o.report).extension().string();
        if (ext != ".json" && ext != ".csv") {
            throw StreamError(ErrorKind::Output, "the report " + o.report + " must end in .json or .csv");
        }
        csv = ext == ".csv";
        reportFile = std::make_unique<AtomicOutput>(o.report, std::vector<std::string>{o.input});
        reportBuf = std::make_unique<OutputBuf>(*reportFile);
        reportStream = std::make_unique<std::ostream>(reportBuf.get());
        reportOut = reportStream.get();
    } else if (o.jsonToStdout) {
        reportOut = &std::cout;
    }
    std::unique_ptr<ReportWriter> report;
    if (reportOut) report = MakeReportWriter(*reportOut, csv, o.input);

    Sequencer seq(o, report.get(), facts);
    DecodeFrom(*input, o, seq, facts, progress);
    seq.Finish();
    result.segments = seq.segments;
    if (report) {
        report->Finish(result.segments, facts);
        reportOut->flush();
    }
    if (reportFile) reportFile->Commit();
    return result;
}

DecodeResult DecodeInput(const DecodeOptions& options, ReportWriter* report, SampleSink& audio) {
    DecodeOptions o = options;
    o.output.clear();
    o.report.clear();
    o.jsonToStdout = false;
    o.resample = 0;
    std::unique_ptr<DvInput> input = DvInput::Open(o.input);
    DecodeResult result;
    RunFacts& facts = result.facts;
    facts.input = o.input;
    facts.inputKind = input->Kind();
    facts.errors = ErrorModeName(o.errors);
    Sequencer seq(o, report, facts, &audio);
    DecodeFrom(*input, o, seq, facts, {});
    seq.Finish();
    result.segments = seq.segments;
    if (report) report->Finish(result.segments, facts);
    return result;
}

DecodeResult DecodeMemory(const uint8_t* data, size_t size, const DecodeOptions& options, ReportWriter* report,
                          SampleSink& audio) {
    DecodeOptions o = options;
    o.output.clear();
    o.report.clear();
    o.jsonToStdout = false;
    o.resample = 0;
    DecodeResult result;
    RunFacts& facts = result.facts;
    facts.input = o.input;
    facts.inputKind = "memory";
    facts.errors = ErrorModeName(o.errors);
    Sequencer seq(o, report, facts, &audio);
    FrameFinder finder(data, size);
    const int64_t number = SequenceStream(finder, nullptr, true, o, seq, {}, static_cast<int64_t>(size));
    facts.frames = number;
    facts.bytes = finder.BytesRead();
    if (number == 0) throw StreamError(ErrorKind::Input, o.input + " holds no DV frame");
    seq.Finish();
    result.segments = seq.segments;
    if (report) report->Finish(result.segments, facts);
    return result;
}

}  // namespace tessivox::stream
