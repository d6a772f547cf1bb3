#include "stream/pipelines/batch_analysis.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "stream/analysis/frame_analysis.h"
#include "stream/input/usable_cpus.h"
#include "stream/pipelines/batch_thread.h"
#include "stream/pipelines/worker_pool.h"

namespace tessivox::stream {
namespace {

constexpr size_t MaxBatchFrames = 48;
// A batch ends early after this much junk, so a long junk run is not searched in one go.
constexpr int64_t MaxBatchJunk = 16 * 1024 * 1024;

}  // namespace

int64_t AnalyzeInBatches(ChunkSource& source, const DecodeOptions& o, PackLender& lender, const ProgressFn& progress,
                         int64_t total) {
    // Items are reused from batch to batch, so frame buffers are not allocated per
    // frame. With more than one thread, one batch is decoded and sequenced on a
    // thread of the run's while the next is found; the lender still sees every
    // item in stream order. The batch is the same whatever -j says: each batch
    // wakes the threads once, and smaller ones made more threads slower than one.
    // More threads than the process has processors only wait for each other.
    std::vector<AnalyzedFrame> batches[2];
    const int threads = std::min(o.threads, UsableCpus());
    WorkerPool pool(threads);
    std::optional<BatchThread> overlap;
    if (threads > 1) overlap.emplace();
    int64_t number = 0;
    int64_t ahead = source.TimesAhead();
    int waitedFor = 0;  // bit k: the input's reading waited for the batch k batches back
    for (int which = 0;; which ^= 1) {
        std::vector<AnalyzedFrame>& batch = batches[which];
        size_t used = 0, frames = 0;
        int64_t junk = 0;
        Chunk c;
        while (frames < MaxBatchFrames && junk < MaxBatchJunk && source.Next(c)) {
            if (c.kind == ChunkKind::Junk) junk += c.length;
            if (c.kind == ChunkKind::Frame) ++frames;
            if (used == batch.size()) batch.emplace_back();
            batch[used++].Take(c, c.kind == ChunkKind::Junk ? -1 : number++);
        }
        if (overlap) overlap->Wait();
        if (used == 0) break;
        // Unless the reading waited for this batch or the one before, the input
        // is slower than one thread's work on it (a pipe): the batch is done
        // here, as with one thread, since the others would only take processors
        // from the reading thread and from the one writing the pipe.
        const int64_t now = source.TimesAhead();
        waitedFor = (waitedFor << 1 | (now < 0 || now > ahead ? 1 : 0)) & 3;
        ahead = now;
        const bool spread = overlap && waitedFor != 0;
        auto step = [&batch, used, &o, &lender, &pool, spread] {
            const auto analyze = [&batch, &o](size_t i) {
                if (batch[i].kind == ChunkKind::Frame) AnalyzeFrame(batch[i], o.pair, {o.errors, o.filledAsErrors});
            };
            // A frame at a time, so a thread given a processor late leaves the
            // rest to the others.
            if (spread) {
                pool.Run(used, analyze);
            } else {
                for (size_t i = 0; i < used; ++i) analyze(i);
            }
            for (size_t i = 0; i < used; ++i) {
                lender.Push(batch[i]);
                batch[i].hold.reset();
            }
        };
        if (spread) {
            overlap->Post(step);
        } else {
            step();
        }
        if (progress) progress(number, source.BytesRead(), total);
    }
    return number;
}

}  // namespace tessivox::stream
