// A raw DV file mapped whole, so frames are decoded where they lie: no copy
// through read() and none into a frame buffer. Pages are mapped ahead of the
// frame finder in large steps rather than a fault every few pages, and given
// back behind it, so the resident size stays small whatever the file's size.
// With `background`, a thread of its own does both while the run goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tessivox::stream {

class MappedFile {
public:
    // Maps nothing (Data() is null) when `path` is not a regular, non-empty
    // file that can be mapped; the caller then reads it as a stream.
    MappedFile(const std::string& path, bool background);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // The run needs the bytes from `keepFrom` on, and next those up to `upTo`.
    // Pages outside stay valid: they read in again when touched.
    void Advance(int64_t keepFrom, int64_t upTo);

private:
    void Populate(int64_t upTo);
    void Release(int64_t keepFrom);
    void Loop();

    static constexpr int64_t PopulateStep = 8 << 20;
    static constexpr int64_t ReleaseStep = 16 << 20;  // each release costs a TLB flush

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int64_t populated_ = 0, released_ = 0;  // the pager's own
    std::mutex m_;
    std::condition_variable wake_;
    int64_t keepFrom_ = 0, upTo_ = 0;
    bool stop_ = false;
    std::thread pager_;
};

}  // namespace tessivox::stream
