// One thread for a whole run that takes one job at a time, so a batch is
// analysed and sequenced while the next is found, without starting a thread
// per batch.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tessivox::stream {

class BatchThread {
public:
    BatchThread();
    ~BatchThread();
    BatchThread(const BatchThread&) = delete;
    BatchThread& operator=(const BatchThread&) = delete;

    // Waits for the job before (rethrowing what it threw), then starts `job`.
    void Post(std::function<void()> job);
    // Waits for the job posted last; rethrows what it threw.
    void Wait();

private:
    void Loop();

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;
    bool busy_ = false, stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace tessivox::stream
