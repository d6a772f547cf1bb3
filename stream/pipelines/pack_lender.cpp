#include "stream/pipelines/pack_lender.h"

namespace tessivox::stream {
namespace {

// Frames a pack-less frame may wait for a later frame to borrow from, holding its bytes.
constexpr size_t MaxHeldFrames = 64;

bool SecondRecovered(const AnalyzedFrame& it) {
    const bool usesSecond = it.arr.layout == Layout::Four12 || it.arr.block == 1;
    return usesSecond && it.packs.block[1].Recovered();
}

// Frames and lost frames are numbered and take audio; junk does neither.
bool Numbered(const AnalyzedFrame& it) { return it.kind == ChunkKind::Frame || it.kind == ChunkKind::Lost; }

}  // namespace

void PackLender::Push(AnalyzedFrame& it) {
    if (Numbered(it)) latest_ = it.number;
    if (it.kind == ChunkKind::Frame && it.own) {
        while (!queue_.empty()) SettleFront(&it);
        to_.Audio(it, it.arr,
                  it.packs.block[0].Recovered() || SecondRecovered(it) ? FrameStatus::Recovered : FrameStatus::Ok, -1);
        last_ = Ref{it.number, it.system, it.packs, it.arr};
        return;
    }
    if (!Numbered(it) && queue_.empty()) {
        to_.NoAudio(it, FrameStatus::Truncated);
        return;
    }
    queue_.push_back(std::move(it));
    AnalyzedFrame& q = queue_.back();
    if (q.kind == ChunkKind::Frame) {
        if (held_ >= MaxHeldFrames) {
            q.frame = nullptr;
            q.hold.reset();
            q.bytes.clear();
            q.bytes.shrink_to_fit();
        } else {
            ++held_;
            q.KeepBytes();
        }
    }
    // A held frame whose earlier neighbour is at least as near as any later one can go.
    while (!queue_.empty()) {
        AnalyzedFrame& f = queue_.front();
        if (Numbered(f) && !(last_ && latest_ - f.number >= f.number - last_->number)) break;
        SettleFront(nullptr);
    }
}

void PackLender::Finish() {
    while (!queue_.empty()) SettleFront(nullptr);
}

void PackLender::SettleFront(const AnalyzedFrame* next) {
    AnalyzedFrame it = std::move(queue_.front());
    queue_.pop_front();
    if (!Numbered(it)) {
        to_.NoAudio(it, FrameStatus::Truncated);
        return;
    }
    if (it.frame) --held_;
    const bool hasPrev = last_.has_value();
    const bool usePrev = hasPrev && (!next || it.number - last_->number <= next->number - it.number);
    const FrameStatus none = it.kind == ChunkKind::Lost ? FrameStatus::Lost : FrameStatus::Silence;
    if (!usePrev && !next) {
        to_.NoAudio(it, none);
        return;
    }
    const Ref source = usePrev ? *last_ : Ref{next->number, next->system, next->packs, next->arr};
    if (it.kind == ChunkKind::Lost) {
        to_.Audio(it, source.arr, FrameStatus::Lost, -1);
        return;
    }
    const bool undecodable = it.packs.block[0].source.found;  // packs present, audio not decodable
    if (source.system != it.system || !it.frame || undecodable) {
        to_.Audio(it, source.arr, FrameStatus::Silence, source.number);
        return;
    }
    it.packs = source.packs;
    it.packs.borrowed = true;
    it.packs.borrowedFrom = source.number;
    to_.Audio(it, source.arr, FrameStatus::Borrowed, source.number);
}

}  // namespace tessivox::stream
