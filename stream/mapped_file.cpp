#include "stream/mapped_file.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessivox::stream {

MappedFile::MappedFile(const std::string& path, bool background) {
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
    if (data_ && background) pager_ = std::thread([this] { Loop(); });
}

MappedFile::~MappedFile() {
    if (pager_.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        wake_.notify_one();
        pager_.join();
    }
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
}

void MappedFile::Advance(int64_t keepFrom, int64_t upTo) {
    if (!data_) return;
    upTo = std::min<int64_t>(upTo, static_cast<int64_t>(size_));
    if (!pager_.joinable()) {
        Populate(upTo);
        Release(keepFrom);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_);
        keepFrom_ = std::max(keepFrom_, keepFrom);
        upTo_ = std::max(upTo_, upTo);
    }
    wake_.notify_one();
}

void MappedFile::Populate(int64_t upTo) {
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(size_), std::max(upTo, populated_ + PopulateStep));
    if (upTo <= populated_ || end <= populated_) return;
    const int64_t from = std::max(populated_, released_);
#ifdef MADV_POPULATE_READ
    if (end > from) madvise(const_cast<uint8_t*>(data_) + from, static_cast<size_t>(end - from), MADV_POPULATE_READ);
#endif
    populated_ = end;
}

void MappedFile::Release(int64_t keepFrom) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t end = keepFrom / page * page;
    if (end - released_ < ReleaseStep) return;
    madvise(const_cast<uint8_t*>(data_) + released_, static_cast<size_t>(end - released_), MADV_DONTNEED);
    released_ = end;
}

void MappedFile::Loop() {
    for (;;) {
        int64_t keepFrom, upTo;
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || upTo_ > populated_ || keepFrom_ - released_ >= ReleaseStep; });
            if (stop_) return;
            keepFrom = keepFrom_;
            upTo = upTo_;
        }
        Populate(upTo);
        Release(keepFrom);
    }
}

}  // namespace tessivox::stream
