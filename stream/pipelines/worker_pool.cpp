#include "stream/pipelines/worker_pool.h"

namespace tessivox::stream {

WorkerPool::WorkerPool(int threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& w : workers_) w.join();
}

// The caller waits for the items, not for the workers: one that is not given a
// processor in time finds nothing left, and no batch waits for it.
void WorkerPool::Run(size_t count, const std::function<void(size_t)>& task) {
    {
        std::lock_guard<std::mutex> g(m_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        error_ = nullptr;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> g(m_);
    done_.wait(g, [this] { return finished_ == count_; });
    task_ = nullptr;
    count_ = next_ = finished_ = 0;
    if (error_) std::rethrow_exception(error_);
}

// Items are handed out one at a time under the lock: each is far more work
// than the hand-out.
void WorkerPool::Work() {
    for (;;) {
        size_t i;
        const std::function<void(size_t)>* task;
        {
            std::lock_guard<std::mutex> g(m_);
            if (!task_ || next_ >= count_) return;
            i = next_++;
            task = task_;
        }
        std::exception_ptr error;
        try {
            (*task)(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(m_);
        if (error && !error_) error_ = error;
        if (++finished_ == count_) done_.notify_all();
    }
}

void WorkerPool::Loop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || (task_ && next_ < count_); });
            if (stop_) return;
        }
        Work();
    }
}

}  // namespace tessivox::stream
