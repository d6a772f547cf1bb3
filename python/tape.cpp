// Whole tapes: the stream layer's decode run into memory, its segments'
// audio exposed as int16 arrays without a copy, one structured row per frame,
// the report's document as Python objects, and chunked iteration of long tapes.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "module.h"
#include "stream/analysis/levels.h"
#include "stream/input/stream_error.h"
#include "stream/pipelines/decode_pipeline.h"
#include "stream/pipelines/merge_pipeline.h"

namespace tessivox::python {
namespace {

namespace ts = tessivox::stream;

constexpr int Channels = ts::MaxLevelChannels;
constexpr const char* StatusNames[] = {"ok", "recovered", "borrowed", "silence", "truncated", "junk", "filled", "lost"};
static_assert(std::size(StatusNames) == ts::StatusCount);
constexpr int StatusCount = static_cast<int>(std::size(StatusNames));

// One row per report entry, column by column.
struct FrameRows {
    std::vector<int64_t> frame, offset, length;
    std::vector<int8_t> status;
    std::vector<int32_t> sampleFrames, invalid, filled, missing;  // invalid: Channels per row
    std::vector<float> peak, rms;                                 // Channels per row
    std::vector<int64_t> copies;  // a merge's tape frames: each input's frame number, -1 none
    size_t inputs = 0;

    size_t size() const { return frame.size(); }
    void Add(const ts::FrameRecord& r) {
        if (r.merge) {
            inputs = r.merge->copies.size();
            copies.insert(copies.end(), r.merge->copies.begin(), r.merge->copies.end());
        } else if (inputs > 0) {
            copies.insert(copies.end(), inputs, -1);
        }
        frame.push_back(r.frame);
        offset.push_back(r.offset);
        length.push_back(r.length);
        status.push_back(static_cast<int8_t>(r.status));
        sampleFrames.push_back(r.sampleFrames);
        for (int c = 0; c < Channels; ++c) {
            invalid.push_back(c < static_cast<int>(r.invalid.size()) ? r.invalid[c] : 0);
        }
        filled.push_back(r.filled.even + r.filled.odd);
        missing.push_back(r.missingBlocks);
    }
    void Clear() { *this = FrameRows{}; }
};

// Peak and RMS of the rows [from, size()), whose audio is `pcm` in row order.
void MeasureRows(FrameRows& rows, size_t from, const int16_t* pcm, int channels) {
    rows.peak.resize(rows.size() * Channels);
    rows.rms.resize(rows.size() * Channels);
    for (size_t i = from; i < rows.size(); ++i) {
        const ts::ChannelLevels l = ts::MeasureLevels(pcm, rows.sampleFrames[i], channels);
        for (int c = 0; c < Channels; ++c) {
            const bool present = c < channels && rows.status[i] != static_cast<int8_t>(ts::FrameStatus::Junk);
            rows.peak[i * Channels + c] = present ? static_cast<float>(l.peakDbfs[c]) : NAN;
            rows.rms[i * Channels + c] = present ? static_cast<float>(l.rmsDbfs[c]) : NAN;
        }
        pcm += static_cast<size_t>(rows.sampleFrames[i]) * channels;
    }
}

// What a decode run reports, kept: the document is written only when asked for.
struct Recorded {
    std::string input;
    std::vector<ts::FrameRecord> frames;
    std::vector<ts::SegmentRecord> segments;
    ts::RunFacts facts;

    std::string Json() const {
        std::ostringstream text;
        const std::unique_ptr<ts::ReportWriter> json =
            ts::MakeReportWriter(text, false, facts.input.empty() ? input : facts.input);
        for (const ts::FrameRecord& r : frames) json->Frame(r);
        json->Finish(segments, facts);
        return text.str();
    }
};

class Collect : public ts::ReportWriter, public ts::SampleSink {
public:
    // `bytes`: the input's size when known, which bounds the audio it holds.
    Collect(const std::string& input, int64_t bytes) : bound_(bytes > 0 ? bytes / 120000 + 1 : 0) {
        recorded.input = input;
    }
    void Frame(const ts::FrameRecord& r) override {
        recorded.frames.push_back(r);
        rows.Add(r);
    }
    void Finish(const std::vector<ts::SegmentRecord>& segments, const ts::RunFacts& facts) override {
        recorded.segments = segments;
        recorded.facts = facts;
    }
    void Write(int segment, int channels, const int16_t* pcm, int64_t frames) override {
        if (audio.size() < static_cast<size_t>(segment)) {
            audio.resize(static_cast<size_t>(segment));
            // Room for every frame the input can hold at the largest count, so the
            // audio is never moved as it grows; pages never written stay unmapped.
            audio[segment - 1].reserve(static_cast<size_t>(bound_) * MaxFrameSamples * channels);
        }
        audio[segment - 1].insert(audio[segment - 1].end(), pcm, pcm + frames * channels);
    }

    Recorded recorded;
    FrameRows rows;
    std::vector<std::vector<int16_t>> audio;  // per segment

private:
    static constexpr size_t MaxFrameSamples = 1944;
    int64_t bound_;
};

py::array_t<int16_t> OwnedAudio(std::vector<int16_t>&& samples, int channels) {
    auto* held = new std::vector<int16_t>(std::move(samples));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<int16_t>*>(p); });
    const auto rows = static_cast<py::ssize_t>(channels ? held->size() / channels : 0);
    return py::array_t<int16_t>({rows, static_cast<py::ssize_t>(channels)},
                                {static_cast<py::ssize_t>(channels * sizeof(int16_t)),
                                 static_cast<py::ssize_t>(sizeof(int16_t))},
                                held->data(), owner);
}

template <class T>
py::array Column(const std::vector<T>& v, size_t width = 1) {
    if (width == 1) return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
    return py::array_t<T>({static_cast<py::ssize_t>(v.size() / width), static_cast<py::ssize_t>(width)}, v.data());
}

py::object FramesDtype(size_t inputs) {
    py::module_ np = py::module_::import("numpy");
    py::list fields;
    auto add = [&fields](const char* name, const char* type, int width = 1) {
        fields.append(width == 1 ? py::make_tuple(name, type) : py::make_tuple(name, type, py::make_tuple(width)));
    };
    add("frame", "<i8");
    add("offset", "<i8");
    add("length", "<i8");
    add("status", "<U9");
    add("sample_frames", "<i4");
    add("invalid_samples", "<i4", Channels);
    add("filled_blocks", "<i4");
    add("missing_blocks", "<i4");
    add("peak_dbfs", "<f4", Channels);
    add("rms_dbfs", "<f4", Channels);
    if (inputs > 0) add("copies", "<i8", static_cast<int>(inputs));
    return np.attr("dtype")(fields);
}

// The rows as a numpy structured array, filled column by column.
py::object FramesArray(const FrameRows& rows) {
    py::module_ np = py::module_::import("numpy");
    py::object out = np.attr("zeros")(rows.size(), FramesDtype(rows.inputs));
    out["frame"] = Column(rows.frame);
    out["offset"] = Column(rows.offset);
    out["length"] = Column(rows.length);
    py::list names;
    for (int i = 0; i < ts::StatusCount; ++i) names.append(ts::StatusName(static_cast<ts::FrameStatus>(i)));
    out["status"] = np.attr("array")(names)[Column(rows.status)];
    out["sample_frames"] = Column(rows.sampleFrames);
    out["invalid_samples"] = Column(rows.invalid, Channels);
    out["filled_blocks"] = Column(rows.filled);
    out["missing_blocks"] = Column(rows.missing);
    out["peak_dbfs"] = Column(rows.peak, Channels);
    out["rms_dbfs"] = Column(rows.rms, Channels);
    if (rows.inputs > 0) out["copies"] = Column(rows.copies, rows.inputs);
    return out;
}

ts::DecodeOptions Options(const std::string& errors, const py::object& pair, int jobs, bool fillGaps) {
    ts::DecodeOptions o;
    if (!ts::ParseErrorMode(errors, &o.errors)) {
        throw py::value_error("errors must be one of 'hold', 'zero', 'keep', 'interpolate', not '" + errors + "'");
    }
    o.pair = pair.is_none() ? 0 : pair.cast<int>();
    if (o.pair < 0 || o.pair > 2) throw py::value_error("pair must be None, 1 or 2");
    if (jobs < 1) throw py::value_error("jobs must be at least 1");
    o.threads = jobs;
    o.fillGaps = fillGaps;
    return o;
}

// Where a tape's bytes come from: a path (str or os.PathLike), or bytes-like
// data held for the run (bytes, a buffer, or what a binary file object reads).
struct Source {
    std::optional<std::string> path;
    py::object data;
    std::string name;
};

Source SourceOf(const py::object& source) {
    Source s;
    py::module_ os = py::module_::import("os");
    if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        s.path = py::str(os.attr("fspath")(source)).cast<std::string>();
        s.name = *s.path;
        return s;
    }
    if (PyObject_CheckBuffer(source.ptr())) {
        s.data = source;
        s.name = "<bytes>";
        return s;
    }
    if (py::hasattr(source, "read")) {
        s.data = source.attr("read")();
        if (!PyObject_CheckBuffer(s.data.ptr())) {
            throw py::type_error("the file object must be opened in binary mode (its read() returned text)");
        }
        s.name = py::hasattr(source, "name") ? py::str(source.attr("name")).cast<std::string>() : "<file>";
        return s;
    }
    throw py::type_error("a tape is a path, a binary file object or bytes, not " +
                         std::string(py::str(py::type::of(source).attr("__name__"))));
}

// Runs the decode with the GIL released; stream-layer failures become tessivox errors.
template <class Run>
ts::DecodeResult Decode(Run&& run) {
    try {
        py::gil_scoped_release release;
        return run();
    } catch (const ts::StreamError& e) {
        RaiseStreamError(e, e.Kind() == ts::ErrorKind::Input);
    }
}

int64_t InputBytes(const Source& s) {
    if (!s.path) {
        const Py_ssize_t n = PyObject_Length(s.data.ptr());
        if (n < 0) PyErr_Clear();
        return n < 0 ? 0 : static_cast<int64_t>(n);
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(*s.path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

ts::DecodeResult DecodeSource(const Source& s, ts::DecodeOptions o, Collect& into) {
    o.input = s.name;
    if (s.path) return Decode([&] { return ts::DecodeInput(o, &into, into); });
    const BufferView bytes(s.data, false, "the tape's data");
    return Decode([&] { return ts::DecodeMemory(bytes.data(), bytes.size(), o, &into, into); });
}

// A stretch of at most N report entries of one segment, with the audio its
// frames contributed.
struct Chunk {
    int segment = 0, channels = 0;
    FrameRows rows;
    std::vector<int16_t> audio;
};

// Runs the decode on a thread of its own and cuts what it reports into chunks,
// holding at most a few of them: the decode waits while the reader is behind.
class ChunkStream : public ts::ReportWriter, public ts::SampleSink {
public:
    ChunkStream(Source source, ts::DecodeOptions options, size_t frames)
        : source_(std::move(source)), options_(std::move(options)), size_(frames) {
        options_.input = source_.name;
        if (!source_.path) bytes_ = std::make_unique<BufferView>(source_.data, false, "the tape's data");
        worker_ = std::thread([this] { Run(); });
    }
    ~ChunkStream() {
        {
            std::lock_guard<std::mutex> lock(m_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    // The next chunk, or none at the end; rethrows the decode's failure.
    std::optional<Chunk> Next() {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [this] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
            return std::nullopt;
        }
        Chunk c = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return c;
    }

    void Frame(const ts::FrameRecord& r) override {
        pendingRows_.Add(r);
        Cut(false);
    }
    void Finish(const std::vector<ts::SegmentRecord>&, const ts::RunFacts&) override { Cut(true); }
    void Write(int segment, int channels, const int16_t* pcm, int64_t frames) override {
        audio_.push_back({segment, channels, std::vector<int16_t>(pcm, pcm + frames * channels), 0});
        Cut(false);
    }

private:
    struct Piece {
        int segment, channels;
        std::vector<int16_t> samples;
        size_t taken;
    };
    struct Cancelled {};

    void Run() {
        try {
            if (source_.path) {
                ts::DecodeInput(options_, this, *this);
            } else {
                ts::DecodeMemory(bytes_->data(), bytes_->size(), options_, this, *this);
            }
        } catch (const Cancelled&) {
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_);
            error_ = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        changed_.notify_all();
    }

    size_t AudioHeld() const {
        size_t n = 0;
        for (const Piece& p : audio_) n += (p.samples.size() - p.taken) / static_cast<size_t>(p.channels);
        return n;
    }

    // Moves the pending entries whose audio has arrived into the chunk being
    // cut; hands a chunk over when it is full, when the segment changes, and at
    // the end.
    void Cut(bool end) {
        size_t next = 0;
        while (next < pendingRows_.size()) {
            const int samples = pendingRows_.sampleFrames[next];
            if (samples > 0) {
                if (AudioHeld() < static_cast<size_t>(samples)) break;
                while (audio_.front().taken == audio_.front().samples.size()) audio_.pop_front();
                if (open_.rows.size() > 0 && open_.segment != audio_.front().segment) Hand();
                open_.segment = audio_.front().segment;
                open_.channels = audio_.front().channels;
                Take(static_cast<size_t>(samples));
            }
            MoveRow(next++);
            if (open_.rows.size() == size_) Hand();
        }
        Drop(next);
        if (end && open_.rows.size() > 0) Hand();
    }

    void Take(size_t frames) {
        while (frames > 0) {
            Piece& p = audio_.front();
            const size_t n = std::min(frames, (p.samples.size() - p.taken) / static_cast<size_t>(p.channels));
            const auto from = p.samples.begin() + static_cast<ptrdiff_t>(p.taken);
            open_.audio.insert(open_.audio.end(), from, from + static_cast<ptrdiff_t>(n * p.channels));
            p.taken += n * static_cast<size_t>(p.channels);
            frames -= n;
            if (p.taken == p.samples.size()) audio_.pop_front();
        }
    }

    void MoveRow(size_t i) {
        FrameRows& to = open_.rows;
        const FrameRows& from = pendingRows_;
        to.frame.push_back(from.frame[i]);
        to.offset.push_back(from.offset[i]);
        to.length.push_back(from.length[i]);
        to.status.push_back(from.status[i]);
        to.sampleFrames.push_back(from.sampleFrames[i]);
        to.invalid.insert(to.invalid.end(), from.invalid.begin() + static_cast<ptrdiff_t>(i * Channels),
                          from.invalid.begin() + static_cast<ptrdiff_t>((i + 1) * Channels));
        to.filled.push_back(from.filled[i]);
        to.missing.push_back(from.missing[i]);
    }

    void Drop(size_t n) {
        if (n == 0) return;
        FrameRows rest;
        for (size_t i = n; i < pendingRows_.size(); ++i) {
            std::swap(open_.rows, rest);
            MoveRow(i);
            std::swap(open_.rows, rest);
        }
        pendingRows_ = std::move(rest);
    }

    void Hand() {
        MeasureRows(open_.rows, 0, open_.audio.data(), open_.channels);
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [this] { return ready_.size() < MaxReady || cancelled_; });
        if (cancelled_) throw Cancelled{};
        ready_.push_back(std::move(open_));
        open_ = Chunk{};
        changed_.notify_all();
    }

    static constexpr size_t MaxReady = 2;
    Source source_;
    ts::DecodeOptions options_;
    const size_t size_;
    std::unique_ptr<BufferView> bytes_;
    FrameRows pendingRows_;
    std::deque<Piece> audio_;
    Chunk open_;
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    bool done_ = false, cancelled_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

py::object ChunkObject(Chunk&& c) {
    py::module_ types = py::module_::import("types");
    const int channels = c.channels;
    return types.attr("SimpleNamespace")(py::arg("segment") = c.segment, py::arg("frames") = FramesArray(c.rows),
                                         py::arg("audio") = OwnedAudio(std::move(c.audio), channels));
}

std::string SystemText(int system) { return system == 0 ? "525/60" : "625/50"; }

class Segment {
public:
    Segment(const ts::SegmentRecord& r, py::array_t<int16_t> audio) : rec_(r), audio_(std::move(audio)) {}
    py::array_t<int16_t> audio() const { return audio_; }
    const ts::SegmentRecord& rec() const { return rec_; }

private:
    ts::SegmentRecord rec_;
    py::array_t<int16_t> audio_;
};

class Tape {
public:
    Tape(const py::object& source, const std::string& errors, const py::object& pair, int jobs, bool fillGaps)
        : source_(SourceOf(source)), options_(Options(errors, pair, jobs, fillGaps)) {
        Collect into(source_.name, InputBytes(source_));
        Build(into, DecodeSource(source_, options_, into));
    }

    // The merge of several captures of one tape.
    Tape(const std::vector<std::string>& inputs, const std::string& errors, const py::object& pair, int jobs)
        : options_(Options(errors, pair, jobs, false)), merged_(inputs) {
        if (inputs.size() < 2) throw py::value_error("merge takes at least two captures");
        source_.name = inputs[0];
        int64_t bytes = 0;
        for (const std::string& path : inputs) {
            Source one;
            one.path = path;
            bytes = std::max(bytes, InputBytes(one));
        }
        Collect into(source_.name, bytes);
        ts::MergeOptions m = MergeOf(merged_, options_);
        m.reportTo = &into;
        m.memory = &into;
        Build(into, Decode([&] { return ts::DecodeResult(ts::RunMerge(m)); }));
    }

    static ts::MergeOptions MergeOf(const std::vector<std::string>& inputs, const ts::DecodeOptions& o) {
        ts::MergeOptions m;
        m.inputs = inputs;
        m.threads = o.threads;
        m.errors = o.errors;
        m.pair = o.pair;
        return m;
    }

private:
    void Build(Collect& into, const ts::DecodeResult& result) {
        // Each segment's rows take its audio in stream order.
        size_t row = 0;
        for (const ts::SegmentRecord& r : result.segments) {
            const size_t i = static_cast<size_t>(r.index - 1);
            std::vector<int16_t> audio = i < into.audio.size() ? std::move(into.audio[i]) : std::vector<int16_t>{};
            while (row < into.rows.size() && into.rows.frame[row] < r.firstFrame) ++row;
            const size_t first = row;
            while (row < into.rows.size() && (into.rows.frame[row] <= r.lastFrame || into.rows.frame[row] < 0)) ++row;
            MeasureSegment(into.rows, first, row, audio.data(), r.channels);
            segments_.emplace_back(r, OwnedAudio(std::move(audio), r.channels));
        }
        MeasureSegment(into.rows, row, row, nullptr, 0);
        frames_ = FramesArray(into.rows);
        recorded_ = std::move(into.recorded);
    }

public:
    py::list Segments() const {
        py::list out;
        for (const Segment& s : segments_) out.append(py::cast(s));
        return out;
    }
    py::object Frames() const { return frames_; }
    py::object Report() {
        if (report_.is_none()) report_ = py::module_::import("json").attr("loads")(Json());
        return report_;
    }
    const std::string& Json() {
        if (!json_) json_ = recorded_.Json();
        return *json_;
    }
    py::object Events() {
        py::dict r = Report();
        return r.contains("events") ? py::object(r["events"]) : py::object(py::list());
    }

    void Write(const std::string& output, const std::string& report, int resample) const {
        if (!merged_.empty()) {
            ts::MergeOptions m = MergeOf(merged_, options_);
            m.output = output;
            m.report = report;
            m.resample = resample;
            Decode([&] { return ts::DecodeResult(ts::RunMerge(m)); });
            return;
        }
        if (!source_.path) {
            throw py::value_error("write() needs a tape opened from a path; this one was read from " + source_.name);
        }
        ts::DecodeOptions o = options_;
        o.input = *source_.path;
        o.output = output;
        o.report = report;
        o.resample = resample;
        Decode([&] { return ts::RunDecode(o); });
    }

private:
    // Levels of rows [from, to) from their segment's audio; rows past the last
    // segment (none, or junk at the end) get none.
    static void MeasureSegment(FrameRows& rows, size_t from, size_t to, const int16_t* pcm, int channels) {
        rows.peak.resize(rows.size() * Channels, NAN);
        rows.rms.resize(rows.size() * Channels, NAN);
        if (!pcm || to <= from) return;
        FrameRows part;
        for (size_t i = from; i < to; ++i) {
            part.frame.push_back(rows.frame[i]);
            part.status.push_back(rows.status[i]);
            part.sampleFrames.push_back(rows.sampleFrames[i]);
        }
        MeasureRows(part, 0, pcm, channels);
        std::copy(part.peak.begin(), part.peak.end(), rows.peak.begin() + static_cast<ptrdiff_t>(from * Channels));
        std::copy(part.rms.begin(), part.rms.end(), rows.rms.begin() + static_cast<ptrdiff_t>(from * Channels));
    }

    Source source_;
    ts::DecodeOptions options_;
    std::vector<Segment> segments_;
    py::object frames_;
    Recorded recorded_;
    std::optional<std::string> json_;
    std::vector<std::string> merged_;  // a merge's captures, in order
    py::object report_ = py::none();
};

}  // namespace

void BindTapes(py::module_& m) {
    py::class_<Segment>(m, "Segment", "A run of frames whose audio has one arrangement.")
        .def_property_readonly("audio", &Segment::audio,
                               "int16 array of shape (sample_frames, channels), held by the tape without a copy.")
        .def_property_readonly("sample_rate", [](const Segment& s) { return s.rec().sampleRate; })
        .def_property_readonly("system", [](const Segment& s) { return SystemText(s.rec().system); },
                               "'525/60' or '625/50'.")
        .def_property_readonly("quantization", [](const Segment& s) { return s.rec().quantization; },
                               "16 (linear) or 12 (nonlinear).")
        .def_property_readonly("channels", [](const Segment& s) { return s.rec().channels; })
        .def_property_readonly("first_frame", [](const Segment& s) { return s.rec().firstFrame; })
        .def_property_readonly("last_frame", [](const Segment& s) { return s.rec().lastFrame; })
        .def_property_readonly(
            "drift", [](const Segment& s) { return s.rec().sampleFrames - s.rec().expectedSampleFrames; },
            "Sample frames written minus those the frames' duration calls for.")
        .def("__repr__", [](const Segment& s) {
            const ts::SegmentRecord& r = s.rec();
            return "<tessivox.Segment " + std::to_string(r.index) + ": frames " + std::to_string(r.firstFrame) +
                   "-" + std::to_string(r.lastFrame) + ", " + SystemText(r.system) + " " +
                   std::to_string(r.sampleRate) + " Hz " + std::to_string(r.quantization) + "-bit, " +
                   std::to_string(r.channels) + " channels>";
        });

    py::class_<Tape>(m, "Tape", "A decoded tape: its segments, one row per frame, and the report.")
        .def_property_readonly("segments", &Tape::Segments, "The segments, in order (list of Segment).")
        .def_property_readonly("frames", &Tape::Frames,
                               "numpy structured array, one row per report entry (frames and junk runs): frame,\n"
                               "offset, length, status, sample_frames, invalid_samples, filled_blocks,\n"
                               "missing_blocks, peak_dbfs and rms_dbfs (per channel; -inf for digital silence,\n"
                               "nan for a channel the frame does not have).")
        .def_property_readonly("report", &Tape::Report, "The document --report writes, as Python objects.")
        .def_property_readonly("report_json", &Tape::Json, "The document --report writes, as its text.")
        .def_property_readonly("events", &Tape::Events, "The report's events (a list of dicts).")
        .def("write", &Tape::Write, py::arg("output"), py::arg("report") = "", py::arg("resample") = 0,
             "write(output, report='', resample=0)\n\n"
             "Writes the tape's audio (and the report, .json or .csv, when named) as `tessivox decode` does:\n"
             "segments as OUTPUT-001.EXT..., the format from the extension; resample > 0 gives one file at\n"
             "that rate. Raises OutputError when an output cannot be written.");

    py::class_<ChunkStream>(m, "Stream", "Chunks of a long tape, decoded while they are read.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](ChunkStream& s) {
            std::optional<Chunk> c;
            try {
                py::gil_scoped_release release;
                c = s.Next();
            } catch (const ts::StreamError& e) {
                RaiseStreamError(e, e.Kind() == ts::ErrorKind::Input);
            }
            if (!c) throw py::stop_iteration();
            return ChunkObject(std::move(*c));
        });

    m.def(
        "stream",
        [](const py::object& source, size_t frames, const std::string& errors, const py::object& pair, int jobs,
           bool fill_gaps) {
            if (frames == 0) throw py::value_error("frames must be at least 1");
            return std::make_unique<ChunkStream>(SourceOf(source), Options(errors, pair, jobs, fill_gaps), frames);
        },
        py::arg("source"), py::arg("frames") = 1000, py::arg("errors") = "hold", py::arg("pair") = py::none(),
        py::arg("jobs") = 1, py::arg("fill_gaps") = false,
        "stream(source, frames=1000, errors='hold', pair=None, jobs=1, fill_gaps=False) -> iterator of chunks\n\n"
        "Walks a long tape in bounded memory. Each chunk has `segment` (its segment's number, from 1),\n"
        "`frames` (the rows of at most `frames` report entries, as Tape.frames) and `audio` (int16,\n"
        "shape (sample_frames, channels): what those frames contributed). A chunk never spans two\n"
        "segments. Decoding runs on a thread of its own while the chunks are read.");

    m.def(
        "merge",
        [](const py::iterable& sources, const std::string& errors, const py::object& pair, int jobs) {
            py::module_ os = py::module_::import("os");
            std::vector<std::string> paths;
            for (const py::handle s : sources) paths.push_back(py::str(os.attr("fspath")(s)).cast<std::string>());
            return Tape(paths, errors, pair, jobs);
        },
        py::arg("paths"), py::arg("errors") = "hold", py::arg("pair") = py::none(), py::arg("jobs") = 1,
        "merge(paths, errors='hold', pair=None, jobs=1) -> Tape\n\n"
        "Several captures of one tape merged sample by sample, as `tessivox merge` does: `paths` are two or\n"
        "more captures (raw DV, or DV inside AVI, QuickTime or Matroska; '-' for standard input at most\n"
        "once). Tape.frames has one row per tape frame, with `copies` giving each input's frame number\n"
        "(-1 where an input lacks it); Tape.report is the merge's document.\n"
        "Raises MergeError when the captures cannot be merged (other systems, no tape frame in common).");

    m.def(
        "open",
        [](const py::object& source, const std::string& errors, const py::object& pair, int jobs, bool fill_gaps) {
            return Tape(source, errors, pair, jobs, fill_gaps);
        },
        py::arg("source"), py::arg("errors") = "hold", py::arg("pair") = py::none(), py::arg("jobs") = 1,
        py::arg("fill_gaps") = false,
        "open(source, errors='hold', pair=None, jobs=1, fill_gaps=False) -> Tape\n\n"
        "Decodes a whole tape: `source` is a path (raw DV, '-' for standard input, or DV inside AVI,\n"
        "QuickTime or Matroska), a binary file object, or bytes. errors: what invalid samples become\n"
        "('hold', 'zero', 'keep', 'interpolate'); pair: 1 or 2 keeps that pair of four-channel audio;\n"
        "jobs: decoding threads; fill_gaps: silence for each frame a timecode gap says is missing.\n"
        "The GIL is released while decoding.\n"
        "Raises NotDVError, UnreadableError, or ValueError for a bad option.");
}

}  // namespace tessivox::python
