// A whole decode (or info) run: frames found in the input, analysed in
// batches on N threads, given packs to decode by (PackLender), settled into
// segments (FrameSettler), written through the chosen AudioSink, and reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/analysis/error_samples.h"
#include "stream/output/sample_sink.h"
#include "stream/report/report.h"

namespace tessivox::stream {

struct DecodeOptions {
    std::string input;
    std::string output;  // empty: no audio, each segment's loudness measured only (info)
    std::string report;  // .json or .csv; empty: none
    std::string html;    // the visual report, .html; empty: none
    bool jsonToStdout = false;
    int threads = 1;
    ErrorMode errors = ErrorMode::Hold;
    bool deemphasis = false;
    int pair = 0;      // 0 = as recorded, 1 or 2
    int resample = 0;  // 0 = never
    bool progress = false;
    // Set: the input's raw DV bytes, held by the caller for the run; `input` only
    // names them (the Python module's tapes read from bytes).
    const uint8_t* memory = nullptr;
    size_t memorySize = 0;
    bool fillGaps = false;   // silence of the nominal length for each frame a timecode gap says is missing
    bool noClobber = false;  // refuse an output that exists
    bool filledAsErrors = false;  // audio DIF blocks of one repeated value are invalid samples
    std::string inputHash;        // "sha256" or "md5": the input's digest, computed as it is read; "": none
    std::string manifest;         // a sha256sum list of every file the run wrote; "": none
    std::string command;          // the command line, for the report
    std::string toolVersion;      // the tool's version, for the report
};

struct DecodeResult {
    std::vector<SegmentRecord> segments;
    RunFacts facts;
    bool Clean() const;  // every frame ok, no junk, no invalid sample, no frame missing by the timecode
};

// Progress callback: frames so far, bytes so far, total bytes (-1 unknown).
using ProgressFn = std::function<void(int64_t frames, int64_t bytes, int64_t total)>;

// Called once every output of the run is written and flushed to disk, before
// any is renamed to its final name: what it throws fails the whole run, which
// then leaves none of its outputs (the summary on standard output goes here).
using BeforeCommitFn = std::function<void(const DecodeResult&)>;

// Throws StreamError on input that is unreadable or holds no DV frame, and on
// output failures; a run that throws leaves no output under its final name.
DecodeResult RunDecode(const DecodeOptions& options, const ProgressFn& progress = {},
                       const BeforeCommitFn& beforeCommit = {});

// The decode run over a stream held in memory, making no file: frame entries
// and segments go to `report` (may be null), the audio to `audio`. `input`
// only names the stream; `output`, `report` and `resample` are not used.
// Throws StreamError(Input) when the bytes hold no DV frame.
DecodeResult DecodeMemory(const uint8_t* data, size_t size, const DecodeOptions& options, ReportWriter* report,
                          SampleSink& audio);

// The decode run over `options.input`, opened as RunDecode opens it (raw DV,
// standard input, containers), making no file: frame entries and segments go to
// `report` (may be null), the audio to `audio`. Throws as RunDecode does.
DecodeResult DecodeInput(const DecodeOptions& options, ReportWriter* report, SampleSink& audio);

}  // namespace tessivox::stream
