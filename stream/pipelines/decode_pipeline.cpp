#include "stream/pipelines/decode_pipeline.h"

#include <filesystem>
#include <memory>

#include "stream/input/hashing_input.h"
#include "stream/input/dv_input.h"
#include "stream/input/frame_assembler.h"
#include "stream/input/input_chunks.h"
#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/output/one_place_sink.h"
#include "stream/pipelines/batch_analysis.h"
#include "stream/pipelines/frame_settler.h"
#include "stream/pipelines/pack_lender.h"
#include "stream/pipelines/provenance.h"
#include "stream/pipelines/report_outputs.h"
#include "stream/pipelines/segment_prescan.h"

namespace tessivox::stream {
namespace {

namespace fs = std::filesystem;

// The classes of one run, wired: lender -> settler -> sink and report.
class Run {
public:
    Run(const DecodeOptions& o, ReportWriter* report, RunFacts& facts, SampleSink* memory)
        : sink_(MakeAudioSink(SinkOptions{o.output, o.input, o.resample, memory, o.noClobber,
                                          !o.report.empty() || !o.html.empty() || !o.manifest.empty(), true})),
          settler_(*sink_, report, facts, {o.errors, o.filledAsErrors}, o.deemphasis, o.fillGaps),
          lender_(settler_) {}
    PackLender& Lender() { return lender_; }
    // Every file written and sealed, none renamed yet.
    std::vector<SegmentRecord> Finish() {
        lender_.Finish();
        return settler_.Finish();
    }
    void Commit() { sink_->Commit(); }

private:
    std::unique_ptr<AudioSink> sink_;
    FrameSettler settler_;
    PackLender lender_;
};

// Sequences every chunk of `input`, each frame decoded where the input put it;
// throws when it holds no DV frame.
void DecodeFrom(DvInput& input, const DecodeOptions& o, PackLender& lender, RunFacts& facts,
                const ProgressFn& progress) {
    const std::unique_ptr<ChunkSource> chunks = ChunksOf(input);
    const int64_t number = AnalyzeInBatches(*chunks, o, lender, progress, input.SizeHint());
    facts.frames = number;
    facts.bytes = chunks->BytesRead();
    if (const auto change = input.Changed()) {
        facts.sizeChanged = true;
        facts.sizeAtOpen = change->atOpen;
        facts.bytesReadOfInput = change->read;
        facts.sizeAtEnd = change->atEnd;
    }
    if (number == 0) {
        const std::string note = input.Note();
        throw StreamError(ErrorKind::Input, note.empty() ? o.input + " holds no DV frame"
                                                         : note + "; scanned as raw DV, it holds no DV frame");
    }
}

void CheckOutput(const DecodeOptions& o) {
    if (o.noClobber) {
        RefuseExisting(o.report);
        RefuseExisting(o.html);
        RefuseExisting(o.manifest);
    }
    if (!o.manifest.empty() && o.manifest != "-") {
        for (const std::string* other : {&o.output, &o.report, &o.html}) {
            if (*other == o.manifest) {
                throw StreamError(ErrorKind::Output, "the manifest " + o.manifest + " is named as another output too");
            }
        }
    }
    if (o.output.empty() || o.output == "-") return;
    std::error_code ec;
    if (fs::is_directory(o.output, ec)) throw StreamError(ErrorKind::Output, o.output + " is a directory");
    if (SameFile(o.output, o.input)) {
        throw StreamError(ErrorKind::Output, o.output + " is the input; name another output");
    }
    if (o.noClobber) RefuseExisting(o.output);
}

}  // namespace

bool DecodeResult::Clean() const {
    return !facts.sizeChanged && facts.byStatus[static_cast<int>(FrameStatus::Ok)] == facts.frames &&
           facts.byStatus[static_cast<int>(FrameStatus::Junk)] == 0 && facts.invalidSamples == 0 &&
           facts.EventCount(EventKind::TimecodeGap) == 0;
}

DecodeResult RunDecode(const DecodeOptions& o, const ProgressFn& progress, const BeforeCommitFn& beforeCommit) {
    CheckOutput(o);
    if (!o.output.empty() && o.resample == 0 && IsInPlaceOutput(o.output) && !o.memory && CanReadTwice(o.input)) {
        if (const int64_t change = FirstSegmentChange(o.input, o.pair); change >= 0) {
            throw StreamError(ErrorKind::Output, OnePlaceRefusal(o.output, change, false));
        }
    }
    std::unique_ptr<DvInput> input =
        o.memory ? DvInput::FromMemory(o.memory, o.memorySize, o.input) : DvInput::Open(o.input);
    HashingInput* hashing = nullptr;
    if (!o.inputHash.empty()) {
        auto wrapped = std::make_unique<HashingInput>(std::move(input), o.inputHash);
        hashing = wrapped.get();
        input = std::move(wrapped);
    }
    DecodeResult result;
    RunFacts& facts = result.facts;
    facts.input = o.input;
    facts.inputKind = input->Kind();
    facts.errors = ErrorModeName(o.errors);
    facts.resampledTo = o.resample;
    if (o.resample > 0) facts.resampledFile = o.output;
    facts.provenance = ProvenanceOf(o.command, o.toolVersion, o.input, input->SizeHint());
    ReportOutputs outputs(ReportOutputNames{o.report, o.html, o.manifest, o.jsonToStdout}, {o.input}, o.input, 0,
                          nullptr);

    Run run(o, outputs.Entries(), facts, nullptr);
    // A report that cannot be written stops the run at the next batch.
    DecodeFrom(*input, o, run.Lender(), facts, [&](int64_t frames, int64_t bytes, int64_t total) {
        outputs.Check();
        if (progress) progress(frames, bytes, total);
    });
    if (hashing) {
        facts.provenance.hashAlgorithm = hashing->Algorithm();
        facts.provenance.hashValue = hashing->Hex();
    }
    result.segments = run.Finish();
    outputs.Finish(result.segments, facts);
    // Only once every output is written and flushed does any take its final name.
    if (beforeCommit) beforeCommit(result);
    run.Commit();
    outputs.Commit();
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
    facts.provenance = ProvenanceOf(o.command, o.toolVersion, o.input, input->SizeHint());
    Run run(o, report, facts, &audio);
    DecodeFrom(*input, o, run.Lender(), facts, {});
    result.segments = run.Finish();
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
    facts.provenance = ProvenanceOf(o.command, o.toolVersion, o.input, static_cast<int64_t>(size));
    facts.provenance.inputSize = static_cast<int64_t>(size);  // `input` only names the bytes
    Run run(o, report, facts, &audio);
    FrameAssembler finder(data, size);
    const int64_t number = AnalyzeInBatches(finder, o, run.Lender(), {}, static_cast<int64_t>(size));
    facts.frames = number;
    facts.bytes = finder.BytesRead();
    if (number == 0) throw StreamError(ErrorKind::Input, o.input + " holds no DV frame");
    result.segments = run.Finish();
    if (report) report->Finish(result.segments, facts);
    return result;
}

}  // namespace tessivox::stream
