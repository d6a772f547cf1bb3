// The run's report: one entry per frame and per junk run, written as they come,
// then the segments and a summary. JSON (nlohmann-json) or CSV by extension;
// `tessivox info --json` writes the same JSON document to standard output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "stream/analysis/census.h"
#include "stream/analysis/frame_qc.h"
#include "stream/analysis/loudness.h"
#include "stream/analysis/pack_fields.h"
#include "stream/analysis/timeline_events.h"
#include "stream/report/vocabulary.h"

namespace tessivox::stream {

// The report's schema_version: what schema/report.schema.json describes. It
// changes when a field changes meaning or goes away, not when one is added.
inline constexpr int ReportSchemaVersion = 1;

// A tape frame of a merge: per input, its frame number there (-1 none) and the
// invalid samples and filled audio DIF blocks its copy held (-1 none); per
// channel block, the input that gave most of its samples (-1 none); the
// samples where valid copies differed.
struct MergeEntry {
    std::vector<int64_t> copies;
    std::vector<int> chosen;
    int64_t disagreements = 0;
    std::vector<int64_t> invalidByInput, filledByInput;
};

// A timecode range (frame numbers when there is none) where every copy is damaged.
struct RecaptureRange {
    int64_t firstFrame = 0, lastFrame = 0;
    std::string firstTimecode, lastTimecode;
    int64_t invalidSamples = 0;
};

struct MergeSummary {
    std::vector<std::string> inputs;
    std::vector<int64_t> invalidByInput;  // before the merge, over the frames merged
    std::vector<int64_t> framesFrom;      // tape frames whose samples came mostly from each input
    std::vector<int64_t> copiesIn;        // tape frames each input holds
    int64_t disagreements = 0;
    std::vector<RecaptureRange> recapture;
};

struct FrameRecord {
    int64_t frame = -1;  // -1 for junk
    int64_t offset = 0, length = 0;
    int system = 0;
    FrameStatus status = FrameStatus::Ok;
    int sampleFrames = 0;
    int packSequence = -1;
    int64_t borrowedFrom = -1;
    bool dsfMismatch = false;
    std::vector<int> invalid;
    FilledBlocks filled;
    int missingBlocks = 0, missingAudioBlocks = 0;  // DIF blocks the frame lacks in the input
    Timecode timecode;  // formatted only by the writers
    Recorded recorded;
    bool hasSource = false, hasControl = false;
    SourceFields source;
    ControlFields control;
    int copies = 0;
    bool agreed = false;
    std::string noDvMode;                   // an arrangement no DV mode has (12-bit at 48 kHz), or ""
    std::vector<TimelineEvent> events;      // the events that show at this frame
    FrameQc qc;                             // its sound (channels 0: not measured)
    std::optional<MergeEntry> merge;
};

// One channel of a segment: its peak, samples clipped, and sum for the DC offset.
struct ChannelStats {
    int peak = 0;
    int64_t clipped = 0, sum = 0, measured = 0;
};

struct SegmentRecord {
    int index = 0;
    std::string file;
    int64_t firstFrame = 0, lastFrame = 0, frames = 0;
    int system = 0, sampleRate = 0, quantization = 16, channels = 0;
    int64_t sampleFrames = 0, expectedSampleFrames = 0;
    int64_t timecodeFrames = -1;  // the span the segment's timecode covers; -1 without timecode
    bool locked = false;
    std::string channelNote;
    bool deemphasised = false, emphasis = false;
    std::vector<ChannelStats> channelStats;
    std::optional<Loudness> loudness;  // as the sound file's writer measured it
    std::string fileMd5, fileSha256;
};

// One input's size (-1: unknown, a pipe) and, with --input-hash, its digest.
struct InputFixity {
    int64_t size = -1;
    std::string hashAlgorithm, hashValue;
};

// Where the report came from: the tool and the run's input.
struct Provenance {
    std::string toolName = "tessivox", toolVersion, command;
    std::string created;          // UTC, ISO 8601
    int64_t inputSize = -1;       // -1: unknown (a pipe)
    std::string hashAlgorithm, hashValue;  // --input-hash; empty without
    // A merge: one per input, in the order of `inputs`; input_size and
    // input_hash are then lists of them.
    std::vector<InputFixity> perInput;
};

struct RunFacts {
    std::string input, inputKind, errors;
    int64_t frames = 0, bytes = 0;
    int64_t byStatus[StatusCount] = {};
    int64_t invalidSamples = 0;
    int64_t missingBlocks = 0, missingAudioBlocks = 0;  // over the frames found, lost ones not counted
    int resampledTo = 0;  // 0: not resampled
    std::string resampledFile;
    // The first frames and junk runs that were not clean or had filled audio DIF
    // blocks, one line each, for a terminal; the report has them all.
    std::vector<std::string> notClean;
    int64_t notCleanCount = 0;
    // A regular file that was cut or grew while it was read.
    bool sizeChanged = false;
    int64_t sizeAtOpen = 0, bytesReadOfInput = 0, sizeAtEnd = 0;
    // Where the input stopped being what it was at the open.
    int64_t ChangedAt() const { return std::min({sizeAtOpen, bytesReadOfInput, sizeAtEnd}); }
    // Every timecode and recording event, in stream order.
    std::vector<TimelineEvent> events;
    int64_t EventCount(EventKind kind) const;
    Provenance provenance;
    std::optional<MergeSummary> merge;
};

class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual void Frame(const FrameRecord& r) = 0;
    virtual void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts) = 0;
};

// Writes to `out`, which must outlive the writer; csv picks the format. A
// merge's CSV has a column of copies per input, `inputs` of them.
std::unique_ptr<ReportWriter> MakeReportWriter(std::ostream& out, bool csv, const std::string& input,
                                               size_t inputs = 0);

// Hands every entry to each of `writers` (null ones skipped), which must outlive it.
std::unique_ptr<ReportWriter> MakeReportTee(std::vector<ReportWriter*> writers);

}  // namespace tessivox::stream
