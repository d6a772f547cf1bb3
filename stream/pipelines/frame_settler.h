// What becomes of each settled frame: its timecode and recording events, its
// sample count on the segment's clock, its audio (decoded with borrowed packs,
// or silence), interpolation across frames, de-emphasis, the audio sink, and
// the report's frame and segment records with the sound's measures and events. A frame whose arrangement differs
// from the open segment's starts a new segment. With --fill-gaps, the frames a
// timecode gap says are missing are given silence first.
#pragma once

#include <memory>
#include <vector>

#include "stream/analysis/deemphasis.h"
#include "stream/analysis/error_samples.h"
#include "stream/analysis/qc_events.h"
#include "stream/analysis/sample_clock.h"
#include "stream/analysis/timeline_events.h"
#include "stream/pipelines/interpolated_frames.h"
#include "stream/output/audio_sink.h"
#include "stream/pipelines/pack_lender.h"
#include "stream/report/frame_log.h"
#include "stream/report/segment_log.h"

namespace tessivox::stream {

class FrameSettler : public SettledFrames {
public:
    FrameSettler(AudioSink& sink, ReportWriter* report, RunFacts& facts, const AudioRules& rules, bool deemphasis,
                 bool fillGaps)
        : sink_(sink), frames_(report, facts), facts_(facts), rules_(rules), deemphasis_(deemphasis),
          fillGaps_(fillGaps) {}

    void Audio(AnalyzedFrame& it, const Arrangement& arr, FrameStatus status, int64_t borrowedFrom) override;
    void NoAudio(const AnalyzedFrame& it, FrameStatus status) override;

    // Ends the last segment and the sink; the segments then name their files.
    std::vector<SegmentRecord> Finish();

private:
    void OpenSegment(const Arrangement& arr, const AnalyzedFrame& first);
    void CloseSegment();
    void FillGaps(AnalyzedFrame& it, const Arrangement& arr);
    void Write(int16_t* pcm, int samples, const int* invalid, bool emphasis);
    void ToSink(int16_t* pcm, int samples, const int* invalid, bool emphasis);

    AudioSink& sink_;
    FrameLog frames_;
    RunFacts& facts_;
    SegmentLog segments_;
    AudioRules rules_;
    bool deemphasis_;
    bool fillGaps_;
    bool open_ = false;
    Arrangement arr_;  // the open segment's
    SampleClock clock_;
    std::unique_ptr<Deemphasis> deemph_;
    std::unique_ptr<InterpolatedFrames> interpolated_;  // --errors interpolate
    TimelineDetector timeline_;
    QcDetector qc_;
    std::vector<int16_t> silence_;
};

}  // namespace tessivox::stream
