// Flushes a growing file to disk on a thread of its own, so that the fsync
// before an output is renamed into place finds little left to wait for. A disk
// error seen here is kept for that fsync to report: the kernel reports a write
// error once per open file, so the final fsync could otherwise miss it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessivox::stream {

class BackgroundSync {
public:
    explicit BackgroundSync(int fd);
    ~BackgroundSync();  // waits for a flush in progress
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Asks for a flush of what has been written so far; returns at once.
    void Request();
    // Stops the thread and returns the first error a flush met (0 if none).
    int Finish();

private:
    void Loop();

    const int fd_;
    std::mutex m_;
    std::condition_variable wake_;
    bool requested_ = false, stop_ = false;
    int error_ = 0;
    std::thread thread_;
};

}  // namespace tessivox::stream
