#include "stream/pipelines/batch_analysis.h"

#include <algorithm>
#include <future>
#include <vector>

#include "stream/analysis/frame_analysis.h"
#include "stream/pipelines/worker_pool.h"

namespace tessivox::stream {
namespace {

constexpr size_t MaxBatchFrames = 48;
// A batch ends early after this much junk, so a long junk run is not searched in one go.
constexpr int64_t MaxBatchJunk = 16 * 1024 * 1024;

}  // namespace

int64_t AnalyzeInBatches(FrameFinder& finder, MappedFile* map, bool inPlace, const DecodeOptions& o,
                         PackLender& lender, const ProgressFn& progress, int64_t total, Digest* mapDigest) {
    // Eight frames a thread, up to MaxBatchFrames, so many threads do not make
    // the resident size grow with them.
    const size_t batchFrames = std::min(MaxBatchFrames, static_cast<size_t>(std::max(1, o.threads)) * 8);
    // The bytes of the batch being analysed while the next is found.
    const int64_t batchBytes = static_cast<int64_t>(batchFrames + 2) * Frame625Bytes;
    // Items are reused from batch to batch, so frame buffers are not allocated per
    // frame. With more than one thread, one batch is decoded and sequenced while
    // the next is read; the lender still sees every item in stream order.
    std::vector<AnalyzedFrame> batches[2];
    WorkerPool pool(o.threads);
    std::future<void> busy;
    int64_t number = 0, digested = 0;
    auto digestUpTo = [&](int64_t end) {
        if (!mapDigest || !map || end <= digested) return;
        mapDigest->Add(map->Data() + digested, static_cast<size_t>(end - digested));
        digested = end;
    };
    for (int which = 0;; which ^= 1) {
        std::vector<AnalyzedFrame>& batch = batches[which];
        size_t used = 0, frames = 0;
        int64_t junk = 0;
        Chunk c;
        if (map) map->Advance(finder.BytesRead() - batchBytes, finder.BytesRead() + batchBytes);
        while (frames < batchFrames && junk < MaxBatchJunk && finder.Next(c)) {
            if (c.kind == ChunkKind::Junk) junk += c.length;
            if (used == batch.size()) batch.emplace_back();
            batch[used++].Take(c, c.kind == ChunkKind::Junk ? -1 : number++, inPlace);
            if (c.kind == ChunkKind::Frame) ++frames;
        }
        digestUpTo(std::min(finder.BytesRead(), map ? static_cast<int64_t>(map->Size()) : 0));
        if (busy.valid()) busy.get();
        if (used == 0) break;
        auto step = [&batch, used, &o, &lender, &pool] {
            // Each thread takes a run of neighbouring frames: the page faults of
            // a mapped input then fall on page tables of their own.
            const size_t parts = static_cast<size_t>(std::max(1, o.threads));
            pool.Run(parts, [&batch, &o, used, parts](size_t part) {
                for (size_t i = part * used / parts; i < (part + 1) * used / parts; ++i) {
                    if (batch[i].kind == ChunkKind::Frame) AnalyzeFrame(batch[i], o.pair, {o.errors, o.filledAsErrors});
                }
            });
            for (size_t i = 0; i < used; ++i) lender.Push(batch[i]);
        };
        if (o.threads > 1) {
            busy = std::async(std::launch::async, step);
        } else {
            step();
        }
        if (progress) progress(number, finder.BytesRead(), total);
    }
    if (map) digestUpTo(static_cast<int64_t>(map->Size()));
    return number;
}

}  // namespace tessivox::stream
