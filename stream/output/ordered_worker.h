// A thread of its own that takes blocks of samples in the order they are
// pushed, so slow per-sample work (encoding, measuring, hashing) runs beside
// the decode instead of on its ordering thread. At most a few blocks wait; a
// push past them waits for the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessivox::stream {

using SampleBlock = std::shared_ptr<const std::vector<int16_t>>;

class OrderedWorker {
public:
    explicit OrderedWorker(std::function<void(const std::vector<int16_t>&)> work, size_t maxWaiting = 4);
    // Joins; an error the work threw and no Finish reported is dropped.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Rethrows the first error the work threw; after one, blocks are dropped.
    void Push(SampleBlock block);
    // Waits for every block pushed, stops the thread and rethrows the first error.
    void Finish();

private:
    void Run();
    void Stop();

    std::function<void(const std::vector<int16_t>&)> work_;
    size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SampleBlock> waiting_;
    bool done_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace tessivox::stream
