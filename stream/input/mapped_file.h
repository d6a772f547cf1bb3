// A raw DV file mapped whole, so frames are decoded where they lie: no copy
// through read() and none into a frame buffer. Pages are mapped ahead of the
// frame finder in large steps rather than a fault every few pages, and given
// back behind it, so the resident size stays small whatever the file's size.
// Threads of its own do both while the run goes on: mapping and unmapping the
// pages cost more than decoding them does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace tessivox::stream {

class MappedFile {
public:
    // Maps nothing (Data() is null) when `path` is not a regular, non-empty
    // file that can be mapped; the caller then reads it as a stream.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // The run needs the bytes from `keepFrom` on, and next those up to `upTo`.
    // Pages outside stay valid: they read in again when touched.
    void Advance(int64_t keepFrom, int64_t upTo);

private:
    int64_t RoundUp(int64_t offset) const;
    void PopulateLoop();
    void ReleaseLoop();

    static constexpr int64_t Lead = 8 << 20;  // mapped ahead of what the run asked for
    static constexpr int64_t PopulateStep = 4 << 20;
    static constexpr int64_t ReleaseStep = 8 << 20;  // each release costs a TLB flush
    static constexpr int64_t MaxBehind = 2 * ReleaseStep;

    const int64_t page_ = sysconf(_SC_PAGESIZE);
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::mutex m_;
    std::condition_variable wake_, caughtUp_;
    int64_t keepFrom_ = 0, upTo_ = 0;
    int64_t populated_ = 0;  // claimed by the populating threads
    int64_t released_ = 0;
    bool stop_ = false;
    std::thread populaters_[2], releaser_;
};

}  // namespace tessivox::stream
