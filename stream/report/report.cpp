#include "stream/report/report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "stream/report/event_report.h"

namespace tessivox::stream {
namespace {

using nlohmann::ordered_json;

std::string Hex(int v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

ordered_json SourceJson(const SourceFields& f) {
    return {{"AF_SIZE", f.afSize}, {"LF", f.lf},        {"SM", f.sm},
            {"CHN", f.chn},        {"PA", f.pa},        {"AUDIO_MODE", f.audioMode},
            {"ML", f.ml},          {"50_60", f.system}, {"STYPE", f.stype},
            {"EF", f.ef},          {"TC", f.tc},        {"SMP", f.smp},
            {"QU", f.qu}};
}

ordered_json ControlJson(const ControlFields& f) {
    return {{"CGMS", f.cgms},    {"ISR", f.isr},        {"CMP", f.cmp},          {"SS", f.ss},
            {"REC_ST", f.recSt}, {"REC_END", f.recEnd}, {"REC_MODE", f.recMode}, {"INSERT_CH", f.insertCh},
            {"DRF", f.drf},      {"SPEED", f.speed},    {"GENRE", f.genre}};
}

std::string FillValue(const FrameRecord& r) {
    if (r.filled.value < 0) return "";
    return Hex(r.filled.value, r.source.qu != 0 ? 3 : 4);
}

ordered_json Text(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }

// A level to two decimals; null for -infinity (digital silence).
ordered_json Db(double v) {
    if (!std::isfinite(v)) return nullptr;
    return std::round(v * 100.0) / 100.0;
}

std::string DbText(double v) {
    if (!std::isfinite(v)) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(v * 100.0) / 100.0);
    return buf;
}

// `channels` values; a frame given silence (nothing measured) is digital silence.
ordered_json LevelsJson(const FrameQc& q, size_t channels, bool rms) {
    ordered_json j = ordered_json::array();
    for (int c = 0; c < static_cast<int>(channels); ++c) {
        j.push_back(q.channels == 0 ? ordered_json(nullptr) : Db(rms ? q.RmsDbfs(c) : q.PeakDbfs(c)));
    }
    return j;
}

std::string LevelsCsv(const FrameQc& q, bool rms) {
    std::string s;
    for (int c = 0; c < q.channels; ++c) s.append(c ? ";" : "").append(DbText(rms ? q.RmsDbfs(c) : q.PeakDbfs(c)));
    return s;
}

ordered_json ChannelStatsJson(const SegmentRecord& s) {
    ordered_json j = ordered_json::array();
    for (const ChannelStats& c : s.channelStats) {
        const double dc = c.measured > 0 ? static_cast<double>(c.sum) / static_cast<double>(c.measured) / 32768.0 : 0;
        j.push_back({{"peak_dbfs", c.peak > 0 ? Db(20.0 * std::log10(c.peak / 32768.0)) : ordered_json(nullptr)},
                     {"clipped_samples", c.clipped},
                     {"dc_offset", std::round(dc * 1e6) / 1e6}});
    }
    return j;
}

// A loudness value; -infinity (nothing measured, digital silence) is null.
ordered_json Lu(double v) { return std::isfinite(v) ? ordered_json(std::round(v * 100.0) / 100.0) : nullptr; }

ordered_json LoudnessJson(const SegmentRecord& s) {
    if (!s.loudness) return nullptr;
    const Loudness& l = *s.loudness;
    // A writer that measured nothing leaves every level at -infinity: no range either.
    const bool none = !std::isfinite(l.integrated) && !std::isfinite(l.truePeak) && !std::isfinite(l.maxMomentary) &&
                      !std::isfinite(l.maxShortTerm);
    return {{"integrated", Lu(l.integrated)},
            {"range", none ? ordered_json(nullptr) : Lu(l.range)},
            {"true_peak", Lu(l.truePeak)},
            {"max_momentary", Lu(l.maxMomentary)},
            {"max_short_term", Lu(l.maxShortTerm)}};
}

ordered_json EventJson(const TimelineEvent& e) {
    ordered_json j{{"frame", e.frame}, {"kind", EventKindName(e.kind)}};
    switch (e.kind) {
        case EventKind::TimecodeGap:
            j["from"] = e.from.Text();
            j["to"] = e.to.Text();
            j["missing"] = e.missing;
            if (e.filled >= 0) j["filled"] = e.filled;
            break;
        case EventKind::TimecodeBack:
            j["from"] = e.from.Text();
            j["to"] = e.to.Text();
            break;
        case EventKind::RecordingStart:
            j["cause"] = e.recStart ? "rec_start" : "recorded_jump";
            j["from"] = Text(e.from.Text());
            j["to"] = Text(e.to.Text());
            j["recorded_from"] = Text(e.recordedFrom);
            j["recorded_to"] = Text(e.recordedTo);
            break;
        case EventKind::Silence:
            j["frames"] = e.frames;
            break;
        case EventKind::Clipping:
            j["frames"] = e.frames;
            j["clipped_samples"] = e.clipped;
            break;
        case EventKind::DeadChannel:
            j["frames"] = e.frames;
            j["channel"] = e.channel + 1;
            break;
        case EventKind::Polarity:
            j["frames"] = e.frames;
            j["channels"] = {e.channel + 1, e.channel + 2};
            break;
    }
    return j;
}

// Counts per input; -1 (the input has no copy) is null.
ordered_json Counts(const std::vector<int64_t>& v) {
    ordered_json j = ordered_json::array();
    for (const int64_t n : v) j.push_back(n < 0 ? ordered_json(nullptr) : ordered_json(n));
    return j;
}

ordered_json HashJson(const std::string& algorithm, const std::string& value) {
    if (algorithm.empty()) return nullptr;
    return {{"algorithm", algorithm}, {"value", value}};
}

// input_size and input_hash: one input's, or for a merge one per input (input_hash
// null without --input-hash).
ordered_json SizeJson(const Provenance& p) {
    if (p.perInput.empty()) return p.inputSize < 0 ? ordered_json(nullptr) : ordered_json(p.inputSize);
    ordered_json j = ordered_json::array();
    for (const InputFixity& f : p.perInput) j.push_back(f.size < 0 ? ordered_json(nullptr) : ordered_json(f.size));
    return j;
}

ordered_json InputHashJson(const Provenance& p) {
    if (p.perInput.empty()) return HashJson(p.hashAlgorithm, p.hashValue);
    if (p.perInput.front().hashAlgorithm.empty()) return nullptr;
    ordered_json j = ordered_json::array();
    for (const InputFixity& f : p.perInput) j.push_back(HashJson(f.hashAlgorithm, f.hashValue));
    return j;
}

ordered_json FrameJson(const FrameRecord& r) {
    ordered_json j;
    if (r.status == FrameStatus::Filled) {
        j["frame"] = nullptr;
        j["offset"] = r.offset;
        j["system"] = SystemName(r.system);
        j["status"] = StatusName(r.status);
        j["sample_frames"] = r.sampleFrames;
        j["timecode"] = r.timecode.Text();
        return j;
    }
    if (r.status == FrameStatus::Junk) {
        j["status"] = "junk";
        j["offset"] = r.offset;
        j["length"] = r.length;
        return j;
    }
    j["frame"] = r.frame;
    j["offset"] = r.offset;
    j["system"] = SystemName(r.system);
    j["status"] = StatusName(r.status);
    if (r.status == FrameStatus::Truncated) {
        j["length"] = r.length;
        return j;
    }
    if (r.dsfMismatch) j["dsf_mismatch"] = true;
    j["sample_frames"] = r.sampleFrames;
    j["pack_sequence"] = r.packSequence < 0 ? ordered_json(nullptr) : ordered_json(r.packSequence);
    if (r.borrowedFrom >= 0) j["borrowed_from"] = r.borrowedFrom;
    j["invalid_samples"] = r.invalid;
    j["filled_blocks"] = {{"even", r.filled.even},
                          {"odd", r.filled.odd},
                          {"value", r.filled.value < 0 ? ordered_json(nullptr) : ordered_json(FillValue(r))}};
    j["missing_blocks"] = {{"all", r.missingBlocks}, {"audio", r.missingAudioBlocks}};
    j["timecode"] = r.timecode.present ? ordered_json(r.timecode.Text()) : ordered_json(nullptr);
    const std::string recorded = RecordedText(r.recorded);
    j["recorded"] = recorded.empty() ? ordered_json(nullptr) : ordered_json(recorded);
    j["aaux_source"] = r.hasSource ? SourceJson(r.source) : ordered_json(nullptr);
    j["aaux_source_control"] = r.hasControl ? ControlJson(r.control) : ordered_json(nullptr);
    j["pack_copies"] = r.copies;
    j["copies_agreed"] = r.agreed;
    if (!r.noDvMode.empty()) j["no_dv_mode"] = r.noDvMode;
    j["peak_dbfs"] = LevelsJson(r.qc, r.invalid.size(), false);
    j["rms_dbfs"] = LevelsJson(r.qc, r.invalid.size(), true);
    if (r.merge) {
        ordered_json copies = ordered_json::array(), chosen = ordered_json::array();
        for (const int64_t n : r.merge->copies) copies.push_back(n < 0 ? ordered_json(nullptr) : ordered_json(n));
        for (const int i : r.merge->chosen) chosen.push_back(i < 0 ? ordered_json(nullptr) : ordered_json(i));
        j["copies"] = copies;
        j["chosen"] = chosen;
        j["invalid_samples_by_input"] = Counts(r.merge->invalidByInput);
        j["filled_blocks_by_input"] = Counts(r.merge->filledByInput);
        j["disagreements"] = r.merge->disagreements;
    }
    return j;
}

ordered_json SegmentJson(const SegmentRecord& s) {
    ordered_json j{{"index", s.index},
                   {"file", s.file.empty() ? ordered_json(nullptr) : ordered_json(s.file)},
                   {"first_frame", s.firstFrame},
                   {"last_frame", s.lastFrame},
                   {"system", SystemName(s.system)},
                   {"sample_rate", s.sampleRate},
                   {"quantization", s.quantization},
                   {"channels", s.channels},
                   {"sample_frames", s.sampleFrames},
                   {"expected_sample_frames", s.expectedSampleFrames},
                   {"drift", s.sampleFrames - s.expectedSampleFrames},
                   {"timecode_frames", s.timecodeFrames < 0 ? ordered_json(nullptr) : ordered_json(s.timecodeFrames)},
                   {"locked", s.locked},
                   {"emphasis", s.emphasis},
                   {"deemphasised", s.deemphasised}};
    if (!s.channelNote.empty()) j["channels_note"] = s.channelNote;
    j["channel_stats"] = ChannelStatsJson(s);
    j["loudness"] = LoudnessJson(s);
    j["file_md5"] = Text(s.fileMd5);
    j["file_sha256"] = Text(s.fileSha256);
    return j;
}

ordered_json SummaryJson(const RunFacts& f) {
    ordered_json by;
    for (int i = 0; i < StatusCount; ++i) by[StatusNames[i]] = f.byStatus[i];
    ordered_json events;
    for (int i = 0; i < EventKindCount; ++i) events[EventKindNames[i]] = f.EventCount(static_cast<EventKind>(i));
    ordered_json j{{"frames_by_status", by},
                   {"invalid_samples", f.invalidSamples},
                   {"missing_blocks", {{"all", f.missingBlocks}, {"audio", f.missingAudioBlocks}}},
                   {"errors", f.errors},
                   {"events", events}};
    if (f.merge) {
        const MergeSummary& m = *f.merge;
        j["invalid_samples_by_input"] = m.invalidByInput;
        j["frames_from_input"] = m.framesFrom;
        j["frames_in_input"] = m.copiesIn;
        j["disagreements"] = m.disagreements;
        ordered_json ranges = ordered_json::array();
        for (const RecaptureRange& r : m.recapture) {
            const auto tc = [](const std::string& t) { return t.empty() ? ordered_json(nullptr) : ordered_json(t); };
            ranges.push_back({{"first_frame", r.firstFrame},
                              {"last_frame", r.lastFrame},
                              {"first_timecode", tc(r.firstTimecode)},
                              {"last_timecode", tc(r.lastTimecode)},
                              {"invalid_samples", r.invalidSamples}});
        }
        j["recapture"] = ranges;
    }
    return j;
}

class JsonReport : public ReportWriter {
public:
    JsonReport(std::ostream& out, const std::string& input) : out_(out) {
        out_ << "{\n  \"schema_version\": " << ReportSchemaVersion << ",\n  \"input\": " << ordered_json(input).dump()
             << ",\n  \"frame_list\": [";
    }
    void Frame(const FrameRecord& r) override {
        out_ << (first_ ? "\n    " : ",\n    ") << FrameJson(r).dump();
        first_ = false;
    }
    void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts) override {
        out_ << (first_ ? "],\n" : "\n  ],\n");
        if (facts.merge) out_ << "  \"inputs\": " << ordered_json(facts.merge->inputs).dump() << ",\n";
        out_ << "  \"events\": [";
        for (size_t i = 0; i < facts.events.size(); ++i) {
            out_ << (i ? ",\n    " : "\n    ") << EventJson(facts.events[i]).dump();
        }
        out_ << (facts.events.empty() ? "],\n" : "\n  ],\n");
        out_ << "  \"input_kind\": " << ordered_json(facts.inputKind).dump() << ",\n";
        out_ << "  \"frames\": " << facts.frames << ",\n";
        out_ << "  \"bytes\": " << facts.bytes << ",\n";
        const Provenance& p = facts.provenance;
        out_ << "  \"input_size\": " << SizeJson(p).dump() << ",\n";
        out_ << "  \"input_hash\": " << InputHashJson(p).dump() << ",\n";
        const ordered_json tool{{"name", p.toolName}, {"version", p.toolVersion}, {"command", p.command}};
        out_ << "  \"tool\": " << tool.dump() << ",\n";
        out_ << "  \"created\": " << Text(p.created).dump() << ",\n";
        ordered_json segs = ordered_json::array();
        for (const auto& s : segments) segs.push_back(SegmentJson(s));
        out_ << "  \"segments\": " << segs.dump() << ",\n";
        ordered_json resampled = nullptr;
        if (facts.resampledTo > 0) resampled = {{"sample_rate", facts.resampledTo}, {"file", facts.resampledFile}};
        out_ << "  \"resampled\": " << resampled.dump() << ",\n";
        ordered_json changed = nullptr;
        if (facts.sizeChanged) {
            changed = {{"offset", facts.ChangedAt()},
                       {"size_at_open", facts.sizeAtOpen},
                       {"bytes_read", facts.bytesReadOfInput},
                       {"size_at_end", facts.sizeAtEnd}};
        }
        out_ << "  \"input_changed\": " << changed.dump() << ",\n";
        out_ << "  \"summary\": " << SummaryJson(facts).dump() << "\n}\n";
    }

private:
    std::ostream& out_;
    bool first_ = true;
};

const char* const CsvColumns =
    "frame,offset,length,system,status,sample_frames,pack_sequence,borrowed_from,invalid_samples,filled_even,"
    "filled_odd,filled_value,timecode,recorded,pack_copies,copies_agreed,missing_blocks,missing_audio_blocks,"
    "AF_SIZE,LF,SM,CHN,PA,AUDIO_MODE,ML,50_60,STYPE,EF,TC,SMP,QU,CGMS,ISR,CMP,SS,REC_ST,REC_END,REC_MODE,INSERT_CH,"
    "DRF,SPEED,GENRE,no_dv_mode,events,peak_dbfs,rms_dbfs";

// A list in one CSV cell, its items parted by ';', -1 (none) left empty.
template <class T>
std::string CsvList(const std::vector<T>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        s.append(i ? ";" : "").append(v[i] < 0 ? std::string() : std::to_string(v[i]));
    }
    return s;
}

// A merge's columns: copies_K, the frame number of input K (counted from 0, as
// `chosen` counts them), then chosen, invalid_samples_by_input,
// filled_blocks_by_input and disagreements.
class CsvReport : public ReportWriter {
public:
    CsvReport(std::ostream& out, size_t inputs) : out_(out), inputs_(inputs) {
        out_ << CsvColumns;
        if (inputs_ > 0) {
            for (size_t i = 0; i < inputs_; ++i) out_ << ",copies_" << i;
            out_ << ",chosen,invalid_samples_by_input,filled_blocks_by_input,disagreements";
        }
        out_ << "\n";
    }
    void Frame(const FrameRecord& r) override {
        Entry(r);
        if (inputs_ > 0) {
            if (r.merge) {
                for (size_t i = 0; i < inputs_; ++i) {
                    const int64_t n = i < r.merge->copies.size() ? r.merge->copies[i] : -1;
                    out_ << ',' << (n < 0 ? std::string() : std::to_string(n));
                }
                out_ << ',' << CsvList(r.merge->chosen) << ',' << CsvList(r.merge->invalidByInput) << ','
                     << CsvList(r.merge->filledByInput) << ',' << r.merge->disagreements;
            } else {
                out_ << std::string(inputs_ + 4, ',');
            }
        }
        out_ << "\n";
    }
    void Finish(const std::vector<SegmentRecord>&, const RunFacts&) override {}

private:
    // The columns every report has, without the end of the line.
    void Entry(const FrameRecord& r) {
        const bool junk = r.status == FrameStatus::Junk;
        if (r.status == FrameStatus::Filled) {
            out_ << ',' << r.offset << ",0," << SystemName(r.system) << ',' << StatusName(r.status) << ','
                 << r.sampleFrames << ",,,,,,," << r.timecode.Text() << std::string(33, ',');
            return;
        }
        const bool whole = !junk && r.status != FrameStatus::Truncated;
        out_ << (junk ? "" : std::to_string(r.frame)) << ',' << r.offset << ',' << r.length << ','
             << (junk ? "" : SystemName(r.system)) << ',' << StatusName(r.status) << ',';
        if (whole) {
            std::string invalid;
            for (size_t i = 0; i < r.invalid.size(); ++i) {
                if (i) invalid += ';';
                invalid += std::to_string(r.invalid[i]);
            }
            out_ << r.sampleFrames << ',' << (r.packSequence < 0 ? "" : std::to_string(r.packSequence)) << ','
                 << (r.borrowedFrom < 0 ? "" : std::to_string(r.borrowedFrom)) << ',' << invalid << ',' << r.filled.even
                 << ',' << r.filled.odd << ',' << FillValue(r) << ',' << r.timecode.Text() << ',' << RecordedText(r.recorded) << ','
                 << r.copies << ',' << (r.agreed ? "true" : "false") << ',' << r.missingBlocks << ','
                 << r.missingAudioBlocks;
        } else {
            out_ << ",,,,,,,,,,,,";
        }
        const SourceFields& s = r.source;
        const ControlFields& c = r.control;
        if (whole && r.hasSource) {
            for (int v :
                 {s.afSize, s.lf, s.sm, s.chn, s.pa, s.audioMode, s.ml, s.system, s.stype, s.ef, s.tc, s.smp, s.qu}) {
                out_ << ',' << v;
            }
        } else {
            out_ << ",,,,,,,,,,,,,";
        }
        if (whole && r.hasControl) {
            for (int v :
                 {c.cgms, c.isr, c.cmp, c.ss, c.recSt, c.recEnd, c.recMode, c.insertCh, c.drf, c.speed, c.genre}) {
                out_ << ',' << v;
            }
        } else {
            out_ << ",,,,,,,,,,,";
        }
        out_ << ',' << r.noDvMode << ',';
        for (size_t i = 0; i < r.events.size(); ++i) out_ << (i ? ";" : "") << EventCsv(r.events[i]);
        out_ << ',' << LevelsCsv(r.qc, false) << ',' << LevelsCsv(r.qc, true);
    }

    std::ostream& out_;
    size_t inputs_;
};

class ReportTee : public ReportWriter {
public:
    explicit ReportTee(std::vector<ReportWriter*> writers) : writers_(std::move(writers)) {}
    void Frame(const FrameRecord& r) override {
        for (ReportWriter* w : writers_) w->Frame(r);
    }
    void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts) override {
        for (ReportWriter* w : writers_) w->Finish(segments, facts);
    }

private:
    std::vector<ReportWriter*> writers_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeReportTee(std::vector<ReportWriter*> writers) {
    std::erase(writers, nullptr);
    return std::make_unique<ReportTee>(std::move(writers));
}


int64_t RunFacts::EventCount(EventKind kind) const {
    int64_t n = 0;
    for (const TimelineEvent& e : events) n += e.kind == kind;
    return n;
}

std::unique_ptr<ReportWriter> MakeReportWriter(std::ostream& out, bool csv, const std::string& input, size_t inputs) {
    if (csv) return std::make_unique<CsvReport>(out, inputs);
    return std::make_unique<JsonReport>(out, input);
}

}  // namespace tessivox::stream
