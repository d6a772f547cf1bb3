#include "stream/input/mapped_file.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessivox::stream {

MappedFile::MappedFile(const std::string& path) {
    if (path.empty() || path == "-") return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(p);
            size_ = static_cast<size_t>(st.st_size);
            madvise(p, size_, MADV_SEQUENTIAL);
        }
    }
    close(fd);
    if (data_) {
        for (std::thread& t : populaters_) t = std::thread([this] { PopulateLoop(); });
        releaser_ = std::thread([this] { ReleaseLoop(); });
    }
}

MappedFile::~MappedFile() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    wake_.notify_all();
    caughtUp_.notify_all();
    for (std::thread& t : populaters_) {
        if (t.joinable()) t.join();
    }
    if (releaser_.joinable()) releaser_.join();
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
}

void MappedFile::Advance(int64_t keepFrom, int64_t upTo) {
    if (!data_) return;
    upTo = std::min<int64_t>(upTo, static_cast<int64_t>(size_));
    std::unique_lock<std::mutex> g(m_);
    keepFrom_ = std::max(keepFrom_, keepFrom);
    upTo_ = std::max(upTo_, upTo);
    wake_.notify_all();
    // A releasing thread that falls behind holds the run back, so the pages
    // kept stay bounded however slowly it gets processor time.
    caughtUp_.wait(g, [&] { return stop_ || keepFrom_ - released_ <= MaxBehind; });
}

int64_t MappedFile::RoundUp(int64_t offset) const { return (offset + page_ - 1) / page_ * page_; }

// Each populating thread claims the next PopulateStep up to Lead past what was
// asked for, maps it outside the lock, and looks again: mapping a gigabyte
// takes one processor about twice as long as decoding it.
void MappedFile::PopulateLoop() {
    const int64_t size = static_cast<int64_t>(size_);
    for (;;) {
        int64_t from, to;
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || std::min(size, upTo_ + Lead) > populated_; });
            if (stop_) return;
            // Whole pages: madvise refuses an address inside one.
            from = populated_;
            to = std::min(RoundUp(size), RoundUp(std::min(upTo_ + Lead, from + PopulateStep)));
            populated_ = to;
        }
#ifdef MADV_POPULATE_READ
        madvise(const_cast<uint8_t*>(data_) + from, static_cast<size_t>(to - from), MADV_POPULATE_READ);
#endif
    }
}

void MappedFile::ReleaseLoop() {
    for (;;) {
        int64_t from, to;
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || keepFrom_ / page_ * page_ - released_ >= ReleaseStep; });
            if (stop_) return;
            from = released_;
            to = keepFrom_ / page_ * page_;
        }
        madvise(const_cast<uint8_t*>(data_) + from, static_cast<size_t>(to - from), MADV_DONTNEED);
        {
            std::lock_guard<std::mutex> g(m_);
            released_ = to;
        }
        caughtUp_.notify_all();
    }
}

}  // namespace tessivox::stream
