#include "stream/report/frame_log.h"

#include <cstdio>

#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

constexpr size_t MaxNotCleanLines = 20;

int64_t InvalidOf(const FrameRecord& r) {
    int64_t invalid = 0;
    for (int n : r.invalid) invalid += n;
    return invalid;
}

FrameRecord Base(const AnalyzedFrame& it, FrameStatus status) {
    FrameRecord r;
    r.frame = it.number;
    r.offset = it.offset;
    r.length = it.length;
    r.system = it.system;
    r.status = status;
    r.dsfMismatch = it.dsfMismatch;
    r.missingBlocks = it.missing.all;
    r.missingAudioBlocks = it.missing.audio;
    r.timecode = it.tc;
    r.recorded = it.rec;
    return r;
}

}  // namespace

void FrameLog::Chunk(const AnalyzedFrame& it, FrameStatus status, const std::vector<TimelineEvent>& events) {
    if (it.kind == ChunkKind::Junk) {
        FrameRecord r;
        r.status = FrameStatus::Junk;
        r.offset = it.offset;
        r.length = it.length;
        Report(r);
        return;
    }
    FrameRecord r = Base(it, status);
    Events(events, r);
    Report(r);
}

// The frame's timecode and recording events, in stream order.
void FrameLog::Events(const std::vector<TimelineEvent>& events, FrameRecord& r) {
    r.events = events;
    facts_.events.insert(facts_.events.end(), events.begin(), events.end());
}

void FrameLog::Filled(int64_t offset, int system, int sampleFrames, const Timecode& tc) {
    FrameRecord r;
    r.status = FrameStatus::Filled;
    r.offset = offset;
    r.system = system;
    r.sampleFrames = sampleFrames;
    r.timecode = tc;
    Report(r);
}

void FrameLog::Decoded(const AnalyzedFrame& it, FrameStatus status, int64_t borrowedFrom) {
    for (int n : it.invalid) facts_.invalidSamples += n;
    FrameRecord r = Base(it, status);
    r.sampleFrames = it.samples;
    r.borrowedFrom = borrowedFrom;
    r.invalid = it.invalid;
    r.filled = it.filled;
    r.qc = it.qc;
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
    if (it.arr.quantization == 12 && it.arr.sampleRate != 32000 && status != FrameStatus::Silence) {
        r.noDvMode = "12-bit at " + std::to_string(it.arr.sampleRate) + " Hz";
    }
    Events(it.timeline.events, r);
    Report(r);
}

void FrameLog::Finish() { FlushJunk(); }

// Junk comes in pieces of a bounded size; adjacent pieces are one run.
void FrameLog::Report(const FrameRecord& r) {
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

void FrameLog::FlushJunk() {
    if (!junk_) return;
    const FrameRecord r = *junk_;
    junk_.reset();
    Counted(r);
}

void FrameLog::Counted(const FrameRecord& r) {
    ++facts_.byStatus[static_cast<int>(r.status)];
    if (r.status != FrameStatus::Lost) {
        facts_.missingBlocks += r.missingBlocks;
        facts_.missingAudioBlocks += r.missingAudioBlocks;
    }
    const bool filled = r.status == FrameStatus::Filled;  // the events say why
    if (!filled && (r.status != FrameStatus::Ok || InvalidOf(r) > 0 || r.filled.even + r.filled.odd > 0 ||
                    !r.noDvMode.empty() || r.missingBlocks > 0)) {
        if (facts_.notClean.size() < MaxNotCleanLines) facts_.notClean.push_back(Describe(r));
        ++facts_.notCleanCount;
    }
    if (report_) report_->Frame(r);
}

std::string Describe(const FrameRecord& r) {
    if (r.status == FrameStatus::Junk) {
        return "junk: " + std::to_string(r.length) + " bytes at offset " + std::to_string(r.offset);
    }
    std::string s =
        "frame " + std::to_string(r.frame) + " at offset " + std::to_string(r.offset) + ": " + StatusName(r.status);
    if (r.status == FrameStatus::Truncated) s += " (" + std::to_string(r.length) + " bytes)";
    if (r.borrowedFrom >= 0) s += " (packs of frame " + std::to_string(r.borrowedFrom) + ")";
    if (r.missingBlocks > 0 && r.status != FrameStatus::Lost) {
        s += ", " + std::to_string(r.missingBlocks) + " DIF blocks missing (" + std::to_string(r.missingAudioBlocks) +
             " audio)";
    }
    if (r.dsfMismatch) s += ", DSF bit contradicted by its blocks";
    const int64_t invalid = InvalidOf(r);
    if (invalid > 0) s += ", " + std::to_string(invalid) + " invalid samples";
    if (!r.noDvMode.empty()) s += ", " + r.noDvMode + " (no DV mode)";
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

}  // namespace tessivox::stream
