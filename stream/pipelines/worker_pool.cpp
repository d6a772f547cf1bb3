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

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& task) {
    {
        std::lock_guard<std::mutex> g(m_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        busy_ = workers_.size();
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> g(m_);
    done_.wait(g, [this] { return busy_ == 0; });
    task_ = nullptr;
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
            if (next_ >= count_ || error_) return;
            i = next_++;
            task = task_;
        }
        try {
            (*task)(i);
        } catch (...) {
            std::lock_guard<std::mutex> g(m_);
            if (!error_) error_ = std::current_exception();
        }
    }
}

void WorkerPool::Loop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
        }
        Work();
        std::lock_guard<std::mutex> g(m_);
        if (--busy_ == 0) done_.notify_one();
    }
}

}  // namespace tessivox::stream
