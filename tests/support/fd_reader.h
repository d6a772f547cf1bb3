// Reads what a child process writes, on a thread while it runs: from a pipe's
// end, or from a FIFO the child opens by name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testfiles {

// Everything from `fd` until its writers close it; the reader closes `fd`.
class FdReader {
public:
    explicit FdReader(int fd) : thread_([this, fd] { ReadAll(fd); }) {}
    // Opens the FIFO for reading on the thread first, so the child's open does
    // not wait for a reader.
    explicit FdReader(std::string fifo)
        : fifo_(std::move(fifo)), thread_([this] { ReadAll(open(fifo_.c_str(), O_RDONLY | O_CLOEXEC)); }) {}
    FdReader(const FdReader&) = delete;
    FdReader& operator=(const FdReader&) = delete;
    ~FdReader() {
        if (thread_.joinable()) Join();
    }

    // Waits for the end. A FIFO the child never opened is let go: Join opens
    // it for writing itself, which ends the reader's open.
    std::vector<uint8_t> Join() {
        while (!fifo_.empty() && !done_) {
            const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
        return bytes_;
    }
    std::string JoinText() {
        const std::vector<uint8_t> b = Join();
        return {b.begin(), b.end()};
    }

private:
    void ReadAll(int fd) {
        uint8_t buf[65536];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) bytes_.insert(bytes_.end(), buf, buf + n);
        if (fd >= 0) close(fd);
        done_ = true;
    }

    std::string fifo_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace testfiles
