#include "stream/output/background_sync.h"

#include <unistd.h>

#include <cerrno>

namespace tessivox::stream {

BackgroundSync::BackgroundSync(int fd) : fd_(fd), thread_([this] { Loop(); }) {}

BackgroundSync::~BackgroundSync() { Finish(); }

void BackgroundSync::Request() {
    {
        std::lock_guard<std::mutex> g(m_);
        requested_ = true;
    }
    wake_.notify_one();
}

int BackgroundSync::Finish() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    return error_;
}

void BackgroundSync::Loop() {
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
        wake_.wait(g, [this] { return requested_ || stop_; });
        if (stop_) return;
        requested_ = false;
        g.unlock();
        const int failed = fdatasync(fd_) != 0 ? errno : 0;
        g.lock();
        if (failed != 0 && error_ == 0) error_ = failed;
    }
}

}  // namespace tessivox::stream
