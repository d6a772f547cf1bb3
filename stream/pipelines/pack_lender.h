// Frames put in stream order with the packs their audio is decoded by: a frame
// with packs of its own uses them; a frame without waits, holding its bytes,
// for the nearer of the frames with packs before and after it and borrows
// theirs; with none in reach, or in another system, it stands for silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "stream/analysis/frame_analysis.h"
#include "stream/report/report.h"

namespace tessivox::stream {

// Takes each chunk as it is settled, in stream order.
class SettledFrames {
public:
    virtual ~SettledFrames() = default;
    // A frame whose audio is written in arrangement `arr`: Ok, Recovered,
    // Borrowed (packs of frame `borrowedFrom`) or Silence.
    virtual void Audio(AnalyzedFrame& it, const Arrangement& arr, FrameStatus status, int64_t borrowedFrom) = 0;
    // Junk, a truncated frame, or a frame in a stream where no frame has packs (Silence).
    virtual void NoAudio(const AnalyzedFrame& it, FrameStatus status) = 0;
};

class PackLender {
public:
    explicit PackLender(SettledFrames& to) : to_(to) {}
    // Takes `it` over only when it has to wait; otherwise it stays the caller's.
    void Push(AnalyzedFrame& it);
    // Settles every frame still waiting.
    void Finish();

private:
    struct Ref {
        int64_t number;
        int system;
        FramePacks packs;
        Arrangement arr;
    };
    void SettleFront(const AnalyzedFrame* next);

    SettledFrames& to_;
    std::deque<AnalyzedFrame> queue_;
    size_t held_ = 0;
    int64_t latest_ = -1;
    std::optional<Ref> last_;
};

}  // namespace tessivox::stream
