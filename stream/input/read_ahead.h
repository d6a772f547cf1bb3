// Items made in order on a thread of their own, a few ahead of the one taken,
// so that reading or demuxing the input overlaps the work on what it gave.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace tessivox::stream {

template <class Item>
class ReadAhead {
public:
    // `make` fills the next item and says whether it did, clearing `more` at
    // the end; what it throws, Next rethrows after the items made before.
    using Make = std::function<bool(Item& item, bool& more)>;
    // `interrupt` makes a `make` that waits return or throw at once; the
    // destructor calls it, so the thread is joined without delay.
    ReadAhead(size_t ahead, Make make, std::function<void()> interrupt)
        : ahead_(ahead), make_(std::move(make)), interrupt_(std::move(interrupt)), thread_([this] { Loop(); }) {}
    ~ReadAhead() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        space_.notify_all();
        if (interrupt_) interrupt_();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next item in order; false at the end.
    bool Next(Item& out) {
        std::unique_lock<std::mutex> g(m_);
        ready_.wait(g, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        out = std::move(queue_.front());
        queue_.pop_front();
        space_.notify_one();
        return true;
    }
    // How often the thread had made all it may make ahead and waited for Next:
    // the count grows while the consumer, not the input, holds the run back.
    int64_t TimesFull() const { return full_; }
    // True once the destructor has begun: a `make` of many reads may stop between them.
    bool Stopping() const { return stop_; }

private:
    void Loop() {
        try {
            for (;;) {
                {
                    std::unique_lock<std::mutex> g(m_);
                    if (queue_.size() >= ahead_) ++full_;
                    space_.wait(g, [&] { return stop_ || queue_.size() < ahead_; });
                    if (stop_) return;
                }
                Item item{};
                bool more = true;
                const bool made = make_(item, more);
                std::lock_guard<std::mutex> g(m_);
                if (made) queue_.push_back(std::move(item));
                ended_ = !more;
                ready_.notify_all();
                if (ended_) return;
            }
        } catch (...) {
            std::lock_guard<std::mutex> g(m_);
            error_ = std::current_exception();
            ended_ = true;
            ready_.notify_all();
        }
    }

    const size_t ahead_;
    Make make_;
    std::function<void()> interrupt_;
    std::mutex m_;
    std::condition_variable ready_, space_;
    std::deque<Item> queue_;
    std::exception_ptr error_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> full_{0};
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace tessivox::stream
