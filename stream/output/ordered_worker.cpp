#include "stream/output/ordered_worker.h"

namespace tessivox::stream {

OrderedWorker::OrderedWorker(std::function<void(const std::vector<int16_t>&)> work, size_t maxWaiting)
    : work_(std::move(work)), maxWaiting_(maxWaiting), thread_([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() { Stop(); }

void OrderedWorker::Run() {
    for (;;) {
        SampleBlock block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return done_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            block = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
            if (error_) continue;
        }
        try {
            work_(*block);
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
    }
}

void OrderedWorker::Push(SampleBlock block) {
    std::unique_lock lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    changed_.wait(lock, [this] { return waiting_.size() < maxWaiting_ || error_; });
    if (error_) std::rethrow_exception(error_);
    waiting_.push_back(std::move(block));
    changed_.notify_all();
}

void OrderedWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void OrderedWorker::Finish() {
    Stop();
    if (error_) std::rethrow_exception(error_);
}

}  // namespace tessivox::stream
