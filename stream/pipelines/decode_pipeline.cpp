#include "stream/pipelines/decode_pipeline.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <streambuf>

#include "stream/input/dv_input.h"
#include "stream/input/frame_assembler.h"
#include "stream/input/mapped_file.h"
#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/pipelines/batch_analysis.h"
#include "stream/pipelines/frame_settler.h"
#include "stream/pipelines/pack_lender.h"
#include "stream/report/html_report.h"

namespace tessivox::stream {
namespace {

namespace fs = std::filesystem;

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

// The classes of one run, wired: lender -> settler -> sink and report.
class Run {
public:
    Run(const DecodeOptions& o, ReportWriter* report, RunFacts& facts, SampleSink* memory)
        : sink_(MakeAudioSink(SinkOptions{o.output, o.input, o.resample, memory})),
          settler_(*sink_, report, facts, o.errors, o.deemphasis),
          lender_(settler_) {}
    PackLender& Lender() { return lender_; }
    std::vector<SegmentRecord> Finish() {
        lender_.Finish();
        return settler_.Finish();
    }

private:
    std::unique_ptr<AudioSink> sink_;
    FrameSettler settler_;
    PackLender lender_;
};

// Sequences every chunk of `input`, mapped in place when it is a raw DV file;
// throws when it holds no DV frame.
void DecodeFrom(DvInput& input, const DecodeOptions& o, PackLender& lender, RunFacts& facts,
                const ProgressFn& progress) {
    MappedFile map(input.Kind() == "raw DV" ? o.input : "");
    FrameAssembler finder = map.Data() ? FrameAssembler(map.Data(), map.Size())
                                       : FrameAssembler([&](uint8_t* b, size_t n) { return input.Read(b, n); });
    const int64_t number = AnalyzeInBatches(finder, map.Data() ? &map : nullptr, map.Data() != nullptr, o, lender,
                                            progress, input.SizeHint());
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
           facts.byStatus[static_cast<int>(FrameStatus::Junk)] == 0 && facts.invalidSamples == 0 &&
           facts.missingBlocks == 0;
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
    std::unique_ptr<ReportWriter> document;
    if (reportOut) document = MakeReportWriter(*reportOut, csv, o.input);
    std::unique_ptr<AtomicOutput> htmlFile;
    std::unique_ptr<OutputBuf> htmlBuf;
    std::unique_ptr<std::ostream> htmlStream;
    std::unique_ptr<ReportWriter> page;
    if (!o.html.empty()) {
        if (fs::path(o.html).extension() != ".html") {
            throw StreamError(ErrorKind::Output, "the page " + o.html + " must end in .html");
        }
        htmlFile = std::make_unique<AtomicOutput>(o.html, std::vector<std::string>{o.input});
        htmlBuf = std::make_unique<OutputBuf>(*htmlFile);
        htmlStream = std::make_unique<std::ostream>(htmlBuf.get());
        page = MakeHtmlReportWriter(*htmlStream, o.input);
    }
    std::unique_ptr<ReportWriter> report;
    if (document || page) report = MakeReportTee({document.get(), page.get()});

    Run run(o, report.get(), facts, nullptr);
    DecodeFrom(*input, o, run.Lender(), facts, progress);
    result.segments = run.Finish();
    if (report) {
        report->Finish(result.segments, facts);
        if (reportOut) reportOut->flush();
        if (htmlStream) htmlStream->flush();
    }
    if (reportFile) reportFile->Commit();
    if (htmlFile) htmlFile->Commit();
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
    Run run(o, report, facts, &audio);
    FrameAssembler finder(data, size);
    const int64_t number = AnalyzeInBatches(finder, nullptr, true, o, run.Lender(), {}, static_cast<int64_t>(size));
    facts.frames = number;
    facts.bytes = finder.BytesRead();
    if (number == 0) throw StreamError(ErrorKind::Input, o.input + " holds no DV frame");
    result.segments = run.Finish();
    if (report) report->Finish(result.segments, facts);
    return result;
}

}  // namespace tessivox::stream
