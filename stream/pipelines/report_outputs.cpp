#include "stream/pipelines/report_outputs.h"

#include <filesystem>

#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/pipelines/provenance.h"
#include "stream/report/html_report.h"

namespace tessivox::stream {

namespace fs = std::filesystem;

namespace {

// "-" is no name for a document: only jsonToStdout writes one there.
bool NamedDevice(const std::string& path) { return path != "-" && IsInPlaceOutput(path); }

}  // namespace

ReportOutputs::ReportOutputs(const ReportOutputNames& names, const std::vector<std::string>& inputs,
                             const std::string& input, size_t mergeInputs, ReportWriter* also) {
    if (!names.report.empty()) {
        const std::string ext = fs::path(names.report).extension().string();
        if (ext != ".json" && ext != ".csv" && !NamedDevice(names.report)) {
            throw StreamError(ErrorKind::Output, "the report " + names.report + " must end in .json or .csv");
        }
        reportOut_ = std::make_unique<TextOutput>(names.report, inputs);
        document_ = MakeReportWriter(reportOut_->Stream(), ext == ".csv", input, mergeInputs);
    } else if (names.jsonToStdout) {
        reportOut_ = std::make_unique<TextOutput>("-", inputs);
        document_ = MakeReportWriter(reportOut_->Stream(), false, input, mergeInputs);
    }
    if (!names.html.empty()) {
        if (fs::path(names.html).extension() != ".html" && !NamedDevice(names.html)) {
            throw StreamError(ErrorKind::Output, "the page " + names.html + " must end in .html");
        }
        htmlOut_ = std::make_unique<TextOutput>(names.html, inputs);
        page_ = MakeHtmlReportWriter(htmlOut_->Stream(), input);
    }
    if (!names.manifest.empty()) manifestOut_ = std::make_unique<TextOutput>(names.manifest, inputs);
    std::vector<ReportWriter*> all{document_.get(), page_.get(), also};
    std::erase(all, nullptr);
    if (all.size() == 1) {
        entries_ = all.front();
    } else if (!all.empty()) {
        tee_ = MakeReportTee(all);
        entries_ = tee_.get();
    }
}

ReportOutputs::~ReportOutputs() = default;

void ReportOutputs::Check() const {
    for (const TextOutput* out : {reportOut_.get(), htmlOut_.get()}) {
        if (out) out->Check();
    }
}

void ReportOutputs::Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts,
                           const std::vector<const AtomicOutput*>& others) {
    for (TextOutput* out : {reportOut_.get(), htmlOut_.get()}) {
        if (out && manifestOut_) out->DigestAtSeal();
    }
    if (entries_) entries_->Finish(segments, facts);
    for (TextOutput* out : {reportOut_.get(), htmlOut_.get()}) {
        if (out) out->Seal();
    }
    if (!manifestOut_) return;
    std::vector<std::pair<std::string, std::string>> files;
    for (const SegmentRecord& s : segments) files.emplace_back(s.file, s.fileSha256);
    for (const AtomicOutput* out : others) {
        if (out) files.emplace_back(out->Path(), out->Sha256());
    }
    for (const TextOutput* out : {reportOut_.get(), htmlOut_.get()}) {
        if (out) files.emplace_back(out->Path(), out->Sha256());
    }
    WriteManifest(*manifestOut_, files);
    manifestOut_->Seal();
}

void ReportOutputs::Commit() {
    for (TextOutput* out : {reportOut_.get(), htmlOut_.get(), manifestOut_.get()}) {
        if (out) out->Commit();
    }
}

}  // namespace tessivox::stream
