#include "stream/pipelines/batch_thread.h"

namespace tessivox::stream {

BatchThread::BatchThread() : thread_([this] { Loop(); }) {}

BatchThread::~BatchThread() {
    {
        std::unique_lock<std::mutex> g(m_);
        done_.wait(g, [this] { return !busy_; });
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BatchThread::Post(std::function<void()> job) {
    Wait();
    {
        std::lock_guard<std::mutex> g(m_);
        job_ = std::move(job);
        busy_ = true;
    }
    wake_.notify_one();
}

void BatchThread::Wait() {
    std::unique_lock<std::mutex> g(m_);
    done_.wait(g, [this] { return !busy_; });
    if (error_) {
        std::exception_ptr e = error_;
        error_ = nullptr;
        std::rethrow_exception(e);
    }
}

void BatchThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [this] { return stop_ || busy_; });
            if (stop_) return;
            job = std::move(job_);
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> g(m_);
            error_ = error;
            busy_ = false;
        }
        done_.notify_all();
    }
}

}  // namespace tessivox::stream
