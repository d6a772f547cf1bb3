// The text outputs of a run beside its audio: the report document (.json or
// .csv), the page (.html) and the manifest, written as the run goes and
// committed with the run's other outputs at its end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stream/output/text_output.h"
#include "stream/report/report.h"

namespace tessivox::stream {

struct ReportOutputNames {
    std::string report, html, manifest;  // empty: none
    bool jsonToStdout = false;           // without `report`: the JSON document on standard output
};

class ReportOutputs {
public:
    // `inputs` are never written over; `input` names the run's input in the
    // documents, `mergeInputs` how many captures a merge's CSV has columns for.
    // `also` (may be null) is given every entry too. A FIFO or device takes a
    // document whatever its name. Throws StreamError(Output) for a name of the
    // wrong kind or a file that cannot be made.
    ReportOutputs(const ReportOutputNames& names, const std::vector<std::string>& inputs, const std::string& input,
                  size_t mergeInputs, ReportWriter* also);
    ~ReportOutputs();

    // Where the entries go; null without any document.
    ReportWriter* Entries() const { return entries_; }
    // Throws once a document could not be written.
    void Check() const;
    // Whether the run writes a manifest: its other outputs are then sealed with
    // their digests (AtomicOutput::DigestAtSeal).
    bool Manifest() const { return manifestOut_ != nullptr; }
    // The documents finished and sealed, then the manifest of `segments`' files,
    // the `others` (sealed) and the documents, sealed; nothing renamed yet.
    void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts,
                const std::vector<const AtomicOutput*>& others = {});
    void Commit();

private:
    std::unique_ptr<TextOutput> reportOut_, htmlOut_, manifestOut_;
    std::unique_ptr<ReportWriter> document_, page_, tee_;
    ReportWriter* entries_ = nullptr;
};

}  // namespace tessivox::stream
