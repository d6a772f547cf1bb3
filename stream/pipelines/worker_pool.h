// Threads that live for a whole run, so a batch of frames is shared out without
// starting a thread per batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessivox::stream {

class WorkerPool {
public:
    // `threads` counts the caller's thread too: 1 starts none.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Calls `task(i)` for every i in [0, count) on the workers and the calling
    // thread, and returns when all have returned; rethrows the first exception.
    // One Run at a time.
    void Run(size_t count, const std::function<void(size_t)>& task);

private:
    void Work();
    void Loop();

    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* task_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t finished_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
};

}  // namespace tessivox::stream
