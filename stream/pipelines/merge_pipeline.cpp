#include "stream/pipelines/merge_pipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <filesystem>
#include <memory>

#include "format/system_layout.h"
#include "stream/analysis/audio_rewrite.h"
#include "stream/analysis/capture_aligner.h"
#include "stream/analysis/sample_merger.h"
#include "stream/input/dv_input.h"
#include "stream/input/hashing_input.h"
#include "stream/input/input_chunks.h"
#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/output/text_output.h"
#include "stream/pipelines/frame_settler.h"
#include "stream/pipelines/provenance.h"
#include "stream/pipelines/report_outputs.h"

namespace tessivox::stream {
namespace {

namespace fs = std::filesystem;

std::string Names(const std::vector<std::string>& inputs) {
    std::string s;
    for (size_t i = 0; i < inputs.size(); ++i) s += (i ? (i + 1 == inputs.size() ? " and " : ", ") : "") + inputs[i];
    return s;
}

// A copy's audio: invalid codes kept, its sound unmeasured (the merged frame's is what counts).
AudioRules CopyRules() {
    AudioRules r(ErrorMode::Keep);
    r.measure = false;
    return r;
}

void CheckOptions(const MergeOptions& o) {
    if (o.inputs.size() < 2) throw StreamError(ErrorKind::Input, "a merge takes at least two captures");
    int stdinCount = 0;
    for (const std::string& in : o.inputs) stdinCount += in == "-";
    if (stdinCount > 1) throw StreamError(ErrorKind::Input, "at most one input may be standard input");
    for (const std::string* other : {&o.output, &o.dv, &o.report, &o.html}) {
        if (!o.manifest.empty() && *other == o.manifest) {
            throw StreamError(ErrorKind::Output, "the manifest " + o.manifest + " is named as another output too");
        }
    }
    for (const std::string* out : {&o.output, &o.dv, &o.report, &o.html, &o.manifest}) {
        if (out->empty() || *out == "-") continue;
        std::error_code ec;
        if (fs::is_directory(*out, ec)) throw StreamError(ErrorKind::Output, *out + " is a directory");
        for (const std::string& in : o.inputs) {
            if (in != "-" && SameFile(*out, in)) {
                throw StreamError(ErrorKind::Output, *out + " is one of the inputs; name another output");
            }
        }
        if (o.noClobber) RefuseExisting(*out);
    }
}

// One frame of a capture and its fingerprint. Slots go back to their capture
// once their tape frame is out, so neither's buffers are allocated per frame.
struct CaptureFrame {
    AnalyzedFrame frame;
    FrameFingerprint fp;
};
using FrameSlot = std::unique_ptr<CaptureFrame>;

// Each capture's frames, read and analysed in turn where the input put them,
// invalid codes kept. With `ahead` > 0 a thread of its own reads up to that
// many frames ahead of the run.
class Capture {
public:
    Capture(const std::string& path, int pair, size_t ahead, const std::string& hash)
        : input_(Opened(path, hash)), chunks_(ChunksOf(*input_)), pair_(pair), ahead_(ahead) {
        if (ahead_ > 0) reader_ = std::thread([this] { ReadAhead(); });
    }
    ~Capture() {
        if (!reader_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        reader_.join();
    }
    // The next whole frame, false at the end; junk and truncated frames are passed over.
    bool Next(FrameSlot& out) {
        if (ahead_ == 0) {
            out = Spare();
            if (Read(*out)) return true;
            Recycle(std::move(out));
            return false;
        }
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        out = std::move(queue_.front());
        queue_.pop_front();
        // The reader is woken when half the look-ahead is free, not for every frame.
        if (queue_.size() == ahead_ / 2) wake_.notify_all();
        return true;
    }
    // A slot whose frame is done with; it lets go of the input's buffer at once.
    void Recycle(FrameSlot slot) {
        slot->frame.hold.reset();
        slot->frame.frame = nullptr;
        std::lock_guard<std::mutex> lock(m_);
        spare_.push_back(std::move(slot));
    }
    int64_t Bytes() const { return bytes_; }
    // Its size and, with --input-hash, its digest; once it has been read to its end.
    InputFixity Fixity() {
        InputFixity f{InputSize(input_->Path(), input_->SizeHint()), {}, {}};
        if (auto* h = dynamic_cast<HashingInput*>(input_.get())) {
            f.hashAlgorithm = h->Algorithm();
            f.hashValue = h->Hex();
        }
        return f;
    }

private:
    static std::unique_ptr<DvInput> Opened(const std::string& path, const std::string& hash) {
        std::unique_ptr<DvInput> in = DvInput::Open(path);
        if (hash.empty()) return in;
        return std::make_unique<HashingInput>(std::move(in), hash);
    }

    FrameSlot Spare() {
        std::lock_guard<std::mutex> lock(m_);
        if (spare_.empty()) return std::make_unique<CaptureFrame>();
        FrameSlot slot = std::move(spare_.back());
        spare_.pop_back();
        return slot;
    }
    bool Read(CaptureFrame& f) {
        Chunk c;
        bool found = false;
        while (!found && chunks_->Next(c)) {
            if (c.kind != ChunkKind::Frame) continue;
            f.frame.Take(c, number_++);
            AnalyzeFrame(f.frame, pair_, CopyRules());
            FingerprintFrame(f.frame.frame, f.frame.system, f.frame.tc, f.frame.rec, f.fp);
            found = true;
        }
        bytes_ = chunks_->BytesRead();
        return found;
    }
    void ReadAhead() {
        try {
            std::vector<FrameSlot> batch;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_);
                    wake_.wait(lock, [this] { return stop_ || queue_.size() <= ahead_ / 2; });
                    if (stop_) return;
                }
                // Half the look-ahead read at once, handed over together.
                bool more = true;
                while (more && batch.size() < ahead_ - ahead_ / 2) {
                    batch.push_back(Spare());
                    more = Read(*batch.back());
                    if (!more) {
                        Recycle(std::move(batch.back()));
                        batch.pop_back();
                    }
                }
                std::lock_guard<std::mutex> lock(m_);
                for (FrameSlot& f : batch) queue_.push_back(std::move(f));
                batch.clear();
                ready_.notify_all();
                if (!more) break;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_);
            error_ = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        ready_.notify_all();
    }

    std::unique_ptr<DvInput> input_;
    std::unique_ptr<ChunkSource> chunks_;
    int pair_;
    size_t ahead_;
    int64_t number_ = 0;
    std::atomic<int64_t> bytes_{0};
    std::mutex m_;
    std::condition_variable wake_, ready_;
    std::deque<FrameSlot> queue_;
    std::vector<FrameSlot> spare_;
    bool stop_ = false, done_ = false;
    std::exception_ptr error_;
    std::thread reader_;
};

// Adds the merge's fields to each frame entry the settler reports.
class MergeReport : public ReportWriter {
public:
    explicit MergeReport(ReportWriter* to) : to_(to) {}
    void Frame(const FrameRecord& r) override {
        FrameRecord m = r;
        m.merge = current_;
        to_->Frame(m);
    }
    void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts) override {
        to_->Finish(segments, facts);
    }
    MergeEntry current_;

private:
    ReportWriter* to_;
};

bool SamePacks(const AnalyzedFrame& a, const AnalyzedFrame& b) {
    for (int k = 0; k < 2; ++k) {
        if (a.packs.block[k].source.found != b.packs.block[k].source.found) return false;
        if (a.packs.block[k].source.body != b.packs.block[k].source.body) return false;
        if (a.packs.block[k].control.body != b.packs.block[k].control.body) return false;
    }
    return a.arr.SameSegment(b.arr) && a.samples == b.samples;
}

class MergeRun {
public:
    MergeRun(const MergeOptions& o, const ProgressFn& progress) : o_(o), progress_(progress) {}
    MergeResult Run();

private:
    void Fill();
    void TapeFrameOut(const TapeFrame& t);
    void Recapture(const AnalyzedFrame& m, int64_t invalid);

    const MergeOptions& o_;
    const ProgressFn& progress_;
    std::vector<std::unique_ptr<Capture>> captures_;
    std::vector<std::deque<FrameSlot>> held_;
    std::unique_ptr<CaptureAligner> aligner_;
    std::unique_ptr<MergeReport> mergeReport_;
    std::unique_ptr<ReportOutputs> outputs_;
    std::unique_ptr<FrameSettler> settler_;
    std::unique_ptr<AtomicOutput> dv_;
    MergeResult result_;
    MergeSummary summary_;
    int64_t tape_ = 0, shared_ = 0;
    bool havePacks_ = false;
    AnalyzedFrame lastPacks_;
    std::optional<RecaptureRange> range_;
    std::vector<uint8_t> dvFrame_;
};

void MergeRun::Fill() {
    for (size_t i = 0; i < captures_.size(); ++i) {
        while (aligner_->Wants(static_cast<int>(i))) {
            FrameSlot f;
            if (!captures_[i]->Next(f)) {
                aligner_->End(static_cast<int>(i));
                break;
            }
            aligner_->Push(static_cast<int>(i), f->frame.number, f->fp);
            held_[i].push_back(std::move(f));
        }
    }
}

void MergeRun::Recapture(const AnalyzedFrame& m, int64_t invalid) {
    if (invalid == 0) {
        if (range_) summary_.recapture.push_back(*range_);
        range_.reset();
        return;
    }
    if (!range_) {
        range_ = RecaptureRange{m.number, m.number, m.tc.Text(), m.tc.Text(), 0};
    }
    range_->lastFrame = m.number;
    range_->lastTimecode = m.tc.Text();
    range_->invalidSamples += invalid;
}

void MergeRun::TapeFrameOut(const TapeFrame& t) {
    const int inputs = static_cast<int>(captures_.size());
    std::vector<AnalyzedFrame*> copies;
    std::vector<int> from;
    int held = 0;
    for (int i = 0; i < inputs; ++i) {
        if (t.copies[i] < 0) continue;
        copies.push_back(&held_[i].front()->frame);
        from.push_back(i);
        ++summary_.copiesIn[i];
        ++held;
    }
    if (held > 1) ++shared_;
    // Packs from the majority of the copies that carry them.
    // Among copies that agree, the one with the fewest damaged blocks lends its pack bytes.
    const AnalyzedFrame* packs = nullptr;
    int most = 0, packsDamage = 0;
    for (size_t k = 0; k < copies.size(); ++k) {
        const AnalyzedFrame* a = copies[k];
        if (!a->own) continue;
        int votes = 0;
        for (const AnalyzedFrame* b : copies) votes += b->own && SamePacks(*a, *b);
        const int damage = held_[from[k]].front()->fp.damagedBlocks;
        if (votes > most || (votes == most && damage < packsDamage)) {
            most = votes;
            packs = a;
            packsDamage = damage;
        }
    }
    bool lent = false;
    if (!packs && havePacks_ && lastPacks_.system == copies.front()->system) {
        packs = &lastPacks_;
        lent = true;
    }
    // The base of the merged DV frame: the copy with the fewest damaged blocks.
    size_t base = 0;
    for (size_t k = 0, best = SIZE_MAX; k < copies.size(); ++k) {
        const size_t d = static_cast<size_t>(held_[from[k]].front()->fp.damagedBlocks);
        if (d < best) {
            best = d;
            base = k;
        }
    }
    AnalyzedFrame m;
    const AnalyzedFrame& b = *copies[base];
    m.kind = ChunkKind::Frame;
    m.number = tape_++;
    m.offset = b.offset;
    m.length = b.length;
    m.system = b.system;
    m.frame = b.frame;
    m.tc = b.tc;
    m.rec = b.rec;
    for (const AnalyzedFrame* a : copies) {
        if (!m.tc.present && a->tc.present) m.tc = a->tc;
        if (!m.rec.hasDate && a->rec.hasDate) m.rec = a->rec;
    }
    MergeEntry& e = mergeReport_->current_;
    const std::vector<int64_t> none(t.copies.size(), -1);
    e = MergeEntry{t.copies, {}, 0, none, none};
    for (const int i : from) e.invalidByInput[i] = e.filledByInput[i] = 0;
    if (!packs) {
        settler_->NoAudio(m, FrameStatus::Silence);
        Recapture(m, 0);
        if (dv_) dv_->Write(b.frame, static_cast<size_t>(b.length));
        return;
    }
    m.packs = packs->packs;
    m.arr = packs->arr;
    m.own = true;
    const int samples = packs->samples;
    std::vector<MergeCopy> in;
    std::vector<const uint8_t*> frames;
    for (size_t k = 0; k < copies.size(); ++k) {
        AnalyzedFrame& c = *copies[k];
        if (!(c.own && SamePacks(c, *packs))) DecodeFrameAudio(c, m.arr, samples, CopyRules());
        for (const int n : c.invalid) {
            summary_.invalidByInput[from[k]] += n;
            e.invalidByInput[from[k]] += n;
        }
        e.filledByInput[from[k]] = c.filled.even + c.filled.odd;
        in.push_back(MergeCopy{from[k], c.pcm.data(), c.frame});
        frames.push_back(c.frame);
    }
    MergedAudio merged = MergeSamples(in, m.system, m.arr, samples, inputs);
    e.chosen = merged.chosen;
    e.disagreements = merged.disagreements;
    summary_.disagreements += merged.disagreements;
    int top = -1;
    for (int i = 0, best = 0; i < inputs; ++i) {
        if (merged.takenFromInput[i] > best) {
            best = static_cast<int>(merged.takenFromInput[i]);
            top = i;
        }
    }
    if (top >= 0) ++summary_.framesFrom[top];
    m.samples = samples;
    m.pcm = std::move(merged.pcm);
    m.invalid = merged.invalid;
    int64_t invalid = 0;
    for (const int n : m.invalid) invalid += n;
    if (invalid > 0) {
        ApplyErrorMode(o_.errors, m.pcm.data(), samples, m.arr.channels,
                       m.arr.quantization == 12 ? Invalid12 : Invalid16);
    }
    Recapture(m, invalid);
    if (dv_) {
        dvFrame_.assign(b.frame, b.frame + b.length);
        RewriteAudio(dvFrame_.data(), m.system, m.arr, samples, merged.source, frames, packs->frame);
        dv_->Write(dvFrame_.data(), dvFrame_.size());
    }
    if (!lent) {
        lastPacks_.system = packs->system;
        lastPacks_.packs = packs->packs;
        lastPacks_.arr = packs->arr;
        lastPacks_.samples = packs->samples;
        // Only the audio DIF blocks' pack bytes are lent to later frames.
        lastPacks_.bytes.resize(static_cast<size_t>(packs->length));
        for (int s = 0; s < 2 * LayoutFor(packs->system).sequences; ++s) {
            for (int k = 0; k < AudioBlocksPerSequence; ++k) {
                const int at = AudioBlockOffset(s, k) + PackHeaderByte;
                std::memcpy(lastPacks_.bytes.data() + at, packs->frame + at, PackBytes);
            }
        }
        lastPacks_.frame = lastPacks_.bytes.data();
        lastPacks_.own = true;
        havePacks_ = true;
    }
    const bool recovered = lent || m.packs.block[0].Recovered();
    settler_->Audio(m, m.arr, recovered ? FrameStatus::Recovered : FrameStatus::Ok, -1);
}

MergeResult MergeRun::Run() {
    CheckOptions(o_);
    const int n = static_cast<int>(o_.inputs.size());
    // With threads, each capture is read and analysed on one of its own. At -j 1
    // they are read in turn: handing frames between threads costs CPU.
    const size_t ahead = o_.threads > 1 ? o_.window : 0;
    for (const std::string& in : o_.inputs) {
        captures_.push_back(std::make_unique<Capture>(in, o_.pair, ahead, o_.inputHash));
    }
    held_.resize(captures_.size());
    aligner_ = std::make_unique<CaptureAligner>(n, o_.window);
    Fill();
    for (int i = 0; i < n; ++i) {
        if (held_[i].empty()) throw StreamError(ErrorKind::Input, o_.inputs[i] + " holds no DV frame");
        if (held_[i].front()->frame.system != held_[0].front()->frame.system) {
            throw StreamError(ErrorKind::Input, "cannot merge " + o_.inputs[0] + " (" +
                                                    SystemName(held_[0].front()->frame.system) + ") and " +
                                                    o_.inputs[i] + " (" +
                                                    SystemName(held_[i].front()->frame.system) +
                                                    "): captures of different systems; nothing written");
        }
    }
    RunFacts& facts = result_.facts;
    facts.input = Names(o_.inputs);
    facts.inputKind = "merge";
    facts.errors = ErrorModeName(o_.errors);
    facts.resampledTo = o_.resample;
    if (o_.resample > 0) facts.resampledFile = o_.output;
    summary_.inputs = o_.inputs;
    summary_.invalidByInput.assign(static_cast<size_t>(n), 0);
    summary_.framesFrom.assign(static_cast<size_t>(n), 0);
    summary_.copiesIn.assign(static_cast<size_t>(n), 0);
    facts.provenance = ProvenanceOf(o_.command, o_.toolVersion, o_.inputs[0], -1);

    outputs_ = std::make_unique<ReportOutputs>(ReportOutputNames{o_.report, o_.html, o_.manifest}, o_.inputs,
                                               facts.input, o_.inputs.size(), o_.reportTo);
    ReportWriter* entries = outputs_->Entries();
    mergeReport_ = std::make_unique<MergeReport>(entries);
    if (!o_.dv.empty()) dv_ = std::make_unique<AtomicOutput>(o_.dv, o_.inputs);
    const bool digests = !o_.report.empty() || !o_.html.empty() || !o_.manifest.empty();
    std::unique_ptr<AudioSink> sink = MakeAudioSink(
        SinkOptions{o_.memory ? "" : o_.output, o_.inputs[0], o_.resample, o_.memory, o_.noClobber, digests});
    settler_ = std::make_unique<FrameSettler>(*sink, entries ? mergeReport_.get() : nullptr, facts, o_.errors, false,
                                              false);

    TapeFrame t;
    for (;;) {
        Fill();
        if (!aligner_->Next(t)) {
            if (aligner_->Wanting()) continue;
            break;
        }
        TapeFrameOut(t);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < t.taken[i]; ++k) {
                captures_[i]->Recycle(std::move(held_[i].front()));
                held_[i].pop_front();
            }
        }
        if (progress_ && tape_ % 64 == 0) {
            int64_t bytes = 0;
            for (const auto& c : captures_) bytes += c->Bytes();
            outputs_->Check();
            progress_(tape_, bytes, -1);
        }
    }
    if (range_) summary_.recapture.push_back(*range_);
    if (shared_ == 0) {
        throw StreamError(ErrorKind::Input, Names(o_.inputs) + " share no tape frame; nothing written");
    }
    facts.frames = tape_;
    for (const auto& c : captures_) facts.bytes += c->Bytes();
    facts.merge = summary_;
    for (const auto& c : captures_) facts.provenance.perInput.push_back(c->Fixity());
    result_.segments = settler_->Finish();
    if (dv_) {
        if (outputs_->Manifest()) dv_->DigestAtSeal();
        dv_->Seal();
    }
    outputs_->Finish(result_.segments, facts, {dv_.get()});
    sink->Commit();
    outputs_->Commit();
    if (dv_) dv_->Commit();
    return result_;
}

}  // namespace

MergeResult RunMerge(const MergeOptions& options, const ProgressFn& progress) {
    MergeRun run(options, progress);
    return run.Run();
}

}  // namespace tessivox::stream
