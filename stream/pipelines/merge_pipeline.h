// A merge run: several captures of one tape read as decode reads each, aligned
// into one timeline of tape frames (CaptureAligner), each tape frame's audio
// merged sample by sample from its copies (MergeSamples), and written through
// the decode run's sinks and reports; optionally a merged raw DV stream.
#pragma once

#include <string>
#include <vector>

#include "stream/pipelines/decode_pipeline.h"

namespace tessivox::stream {

struct MergeOptions {
    std::vector<std::string> inputs;
    std::string output;  // sound file, as decode writes it
    std::string report;  // .json or .csv; empty: none
    std::string dv;      // the merged raw DV stream; empty: none
    int threads = 1;
    ErrorMode errors = ErrorMode::Hold;
    int pair = 0;
    int resample = 0;
    size_t window = 32;  // look-ahead of each capture, in frames
    std::string html;       // the visual report, .html; empty: none
    std::string manifest;   // a sha256sum list of every file the run wrote; empty: none
    std::string inputHash;  // "sha256" or "md5": each input's digest, computed as it is read; "": none
    std::string command, toolVersion;  // for the report
    bool noClobber = false;            // refuse an output that exists
    ReportWriter* reportTo = nullptr;  // also given every entry of the document (a run into memory)
    SampleSink* memory = nullptr;      // set: the audio goes there and `output` is not used
};

// facts.merge holds the merge's summary. Clean(): every tape frame's audio
// clean after the merge.
struct MergeResult : DecodeResult {
    bool Clean() const { return facts.invalidSamples == 0 && facts.frames == facts.byStatus[0] + facts.byStatus[1]; }
};

// Throws StreamError(Input) when the inputs cannot be merged (different
// systems, no tape frame in common: the message names them) or cannot be
// read, StreamError(Output) on output failures; a run that throws leaves no
// output under its final name.
MergeResult RunMerge(const MergeOptions& options, const ProgressFn& progress = {});

}  // namespace tessivox::stream
