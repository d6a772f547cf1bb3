#include "stream/report/segment_log.h"

namespace tessivox::stream {

void SegmentLog::Open(const Arrangement& arr, int64_t firstFrame, bool deemphasised) {
    Close();
    open_ = {};
    open_.index = static_cast<int>(segments_.size()) + 1;
    open_.firstFrame = open_.lastFrame = firstFrame;
    open_.system = arr.system;
    open_.sampleRate = arr.sampleRate;
    open_.quantization = arr.quantization;
    open_.channels = arr.channels;
    open_.locked = arr.locked;
    open_.channelNote = arr.note;
    open_.deemphasised = deemphasised;
    open_.channelStats.assign(static_cast<size_t>(arr.channels), {});
    isOpen_ = true;
}

void SegmentLog::Frame(int64_t number, int sampleFrames, bool emphasis) {
    if (emphasis) open_.emphasis = true;
    open_.lastFrame = number;
    ++open_.frames;
    open_.sampleFrames += sampleFrames;
}

void SegmentLog::Filled(int sampleFrames) {
    ++open_.frames;
    open_.sampleFrames += sampleFrames;
}

void SegmentLog::Sound(const FrameQc& q) {
    for (int c = 0; c < q.channels && c < static_cast<int>(open_.channelStats.size()); ++c) {
        ChannelStats& s = open_.channelStats[static_cast<size_t>(c)];
        if (q.peak[c] > s.peak) s.peak = q.peak[c];
        s.clipped += q.clipped[c];
        s.sum += q.sum[c];
        s.measured += q.measured[c];
    }
}

void SegmentLog::Timecode(const FrameTimeline& t, int system) {
    if (t.timecodeAdvance == 0 || system != open_.system) return;
    const bool first = open_.timecodeFrames < 0;
    open_.timecodeFrames = (first ? 0 : open_.timecodeFrames) + (first || t.newRun ? 1 : t.timecodeAdvance);
}

void SegmentLog::Close() {
    if (!isOpen_) return;
    open_.expectedSampleFrames = ExpectedSamples(open_.system, open_.sampleRate, open_.frames);
    segments_.push_back(open_);
    isOpen_ = false;
}

}  // namespace tessivox::stream
