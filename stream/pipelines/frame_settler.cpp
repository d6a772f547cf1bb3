#include "stream/pipelines/frame_settler.h"

#include <algorithm>

namespace tessivox::stream {
namespace {

// --fill-gaps fills a timecode gap of at most five minutes; a longer jump is
// more likely a misread timecode or a tape recorded with another timecode.
constexpr int64_t MaxFilledFrames = 5 * 60 * 30;
// --errors interpolate holds at most this many sample frames waiting for a good sample.
constexpr int64_t MaxInterpolationHeld = int64_t{1} << 17;

int16_t InvalidCode(const Arrangement& a) { return a.quantization == 12 ? Invalid12 : Invalid16; }

FrameMarks MarksOf(const AnalyzedFrame& it) { return {it.number, it.system, it.tc, it.rec, it.recSt}; }

}  // namespace

void FrameSettler::NoAudio(const AnalyzedFrame& it, FrameStatus status) {
    qc_.Break();
    if (it.kind != ChunkKind::Frame) {
        frames_.Chunk(it, status);
        return;
    }
    frames_.Chunk(it, status, timeline_.Frame(MarksOf(it)).events);
}

void FrameSettler::Audio(AnalyzedFrame& it, const Arrangement& arr, FrameStatus status, int64_t borrowedFrom) {
    it.timeline = timeline_.Frame(MarksOf(it));
    FillGaps(it, arr);
    if (!open_ || !arr_.SameSegment(arr)) OpenSegment(arr, it);
    segments_.Timecode(it.timeline, it.system);
    const bool own = status == FrameStatus::Ok || status == FrameStatus::Recovered;
    const int samples = clock_.Next(arr, own ? it.samples : -1);
    if (status == FrameStatus::Borrowed) {
        DecodeFrameAudio(it, arr, samples, rules_);
    } else if (!own) {
        SilenceFrameAudio(it, arr, samples);
    }
    const bool silent = status == FrameStatus::Silence || status == FrameStatus::Lost;
    Write(it.pcm.data(), samples, silent ? nullptr : it.invalid.data(), arr.emphasis);
    segments_.Frame(it.number, samples, arr.emphasis);
    if (it.qc.channels > 0) {
        segments_.Sound(it.qc);
        qc_.Frame(it.number, it.qc, samples, arr.sampleRate);
    } else {
        qc_.Break();
    }
    frames_.Decoded(it, status, borrowedFrom);
}

void FrameSettler::Write(int16_t* pcm, int samples, const int* invalid, bool emphasis) {
    if (interpolated_) {
        interpolated_->Push({pcm, samples, invalid}, emphasis,
                            [this](int16_t* p, int n, const int* inv, bool emph) { ToSink(p, n, inv, emph); });
    } else {
        ToSink(pcm, samples, invalid, emphasis);
    }
}

void FrameSettler::ToSink(int16_t* pcm, int samples, const int* invalid, bool emphasis) {
    if (deemph_ && emphasis) deemph_->Process(pcm, samples);
    sink_.Write({pcm, samples, invalid});
}

// The frames a timecode gap at `it` says are missing: silence of the nominal
// length in the segment open before it (the frame's own when none is, or it is
// of another system).
void FrameSettler::FillGaps(AnalyzedFrame& it, const Arrangement& arr) {
    if (!fillGaps_) return;
    for (TimelineEvent& e : it.timeline.events) {
        if (e.kind != EventKind::TimecodeGap) continue;
        e.filled = 0;
        if (e.missing > MaxFilledFrames || arr.layout == Layout::None || arr.system != it.system) continue;
        if (!open_ || arr_.system != it.system) OpenSegment(arr, it);
        const int64_t from = TimecodeFrames(e.from, e.system);
        for (int64_t k = 1; k <= e.missing; ++k) {
            const int samples = clock_.Next(arr_, -1);
            silence_.assign(static_cast<size_t>(samples * arr_.channels), 0);
            Write(silence_.data(), samples, nullptr, arr_.emphasis);
            segments_.Filled(samples);
            frames_.Filled(it.offset, arr_.system, samples, TimecodeAt(from + k, e.system, e.from.dropFrame));
        }
        e.filled = e.missing;
    }
}

void FrameSettler::OpenSegment(const Arrangement& arr, const AnalyzedFrame& first) {
    CloseSegment();
    open_ = true;
    arr_ = arr;
    segments_.Open(arr, first.number, deemphasis_);
    clock_.Restart();
    deemph_ = deemphasis_ ? std::make_unique<Deemphasis>(arr.channels, arr.sampleRate) : nullptr;
    interpolated_ = rules_.mode == ErrorMode::Interpolate
                        ? std::make_unique<InterpolatedFrames>(arr.channels, InvalidCode(arr), MaxInterpolationHeld)
                        : nullptr;
    sink_.Open(SegmentStart{segments_.OpenIndex(), first.number, arr, first.tc, first.rec});
}

void FrameSettler::CloseSegment() {
    if (!open_) return;
    open_ = false;
    if (interpolated_) {
        interpolated_->Flush([this](int16_t* p, int n, const int* inv, bool emph) { ToSink(p, n, inv, emph); });
    }
    sink_.Close();
    segments_.Close();
    qc_.Break();
}

std::vector<SegmentRecord> FrameSettler::Finish() {
    frames_.Finish();
    CloseSegment();
    sink_.Finish();
    std::vector<SegmentRecord>& segments = segments_.Segments();
    const std::vector<SegmentOutput>& outputs = sink_.Outputs();
    for (size_t i = 0; i < segments.size() && i < outputs.size(); ++i) {
        segments[i].file = outputs[i].file;
        segments[i].fileMd5 = outputs[i].md5;
        segments[i].fileSha256 = outputs[i].sha256;
        segments[i].loudness = outputs[i].loudness;
        if (outputs[i].channels > 0) {
            segments[i].channels = outputs[i].channels;
            segments[i].channelNote = outputs[i].channelNote;
        }
    }
    // The sound's events end after the frames they start at: all of them in frame order.
    std::vector<TimelineEvent>& sound = qc_.Events();
    facts_.events.insert(facts_.events.end(), sound.begin(), sound.end());
    std::stable_sort(facts_.events.begin(), facts_.events.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.frame < b.frame; });
    return segments;
}

}  // namespace tessivox::stream
