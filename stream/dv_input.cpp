#include "stream/dv_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "stream/stream_error.h"

#if TESSIVOX_WITH_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#endif

namespace tessivox::stream {
namespace {

[[noreturn]] void Fail(const std::string& message, int error = 0) {
    throw StreamError(ErrorKind::Input, message + (error ? std::string(": ") + std::strerror(error) : std::string()));
}

// Container names by their first bytes; an empty name is raw DV.
std::string ContainerOf(const uint8_t* head, size_t size) {
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI", 3) == 0) return "AVI";
    if (size >= 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) return "Matroska";
    if (size >= 8) {
        for (const char* atom : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
            if (std::memcmp(head + 4, atom, 4) == 0) return "QuickTime";
        }
    }
    return {};
}

class FdInput : public DvInput {
public:
    FdInput(std::string path, int fd, bool owned, std::string kind, int64_t size)
        : path_(std::move(path)), fd_(fd), owned_(owned), kind_(std::move(kind)), size_(size) {}
    ~FdInput() override {
        if (owned_) close(fd_);
    }

    // Reads what is there up to `size` bytes; fewer only at the end.
    size_t Fill(uint8_t* buffer, size_t size) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = read(fd_, buffer + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("read error in " + path_ + " at byte " + std::to_string(offset_ + got), errno);
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        offset_ += got;
        return got;
    }

    void Unread(const uint8_t* bytes, size_t size) { head_.assign(bytes, bytes + size); }

    size_t Read(uint8_t* buffer, size_t size) override {
        if (size == 0) return 0;
        if (!head_.empty()) {
            const size_t n = std::min(size, head_.size());
            std::memcpy(buffer, head_.data(), n);
            head_.erase(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(n));
            return n;
        }
        for (;;) {
            const ssize_t n = read(fd_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("read error in " + path_ + " at byte " + std::to_string(offset_), errno);
            offset_ += static_cast<uint64_t>(n);
            return static_cast<size_t>(n);
        }
    }
    std::string Kind() const override { return kind_; }
    int64_t SizeHint() const override { return size_; }
    const std::string& Path() const override { return path_; }

private:
    std::string path_;
    int fd_;
    bool owned_;
    std::string kind_;
    int64_t size_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> head_;
};

#if TESSIVOX_WITH_AVFORMAT

std::string AvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

class ContainerInput : public DvInput {
public:
    ContainerInput(const std::string& path, std::string kind) : path_(path), kind_(std::move(kind)) {
        av_log_set_level(AV_LOG_FATAL);
        if (const int e = avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr); e < 0) {
            Fail("cannot open " + path + " as " + kind_ + ": " + AvError(e));
        }
        if (const int e = avformat_find_stream_info(ctx_, nullptr); e < 0) {
            Fail("cannot read the streams of " + path + ": " + AvError(e));
        }
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            const AVCodecParameters* codec = ctx_->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && codec->codec_id == AV_CODEC_ID_DVVIDEO) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        if (stream_ < 0) Fail(path + ": the " + kind_ + " file holds no DV video stream");
        packet_ = av_packet_alloc();
        if (ctx_->pb) size_ = avio_size(ctx_->pb);
    }
    ~ContainerInput() override {
        av_packet_free(&packet_);
        avformat_close_input(&ctx_);
    }

    size_t Read(uint8_t* buffer, size_t size) override {
        while (pos_ == pending_.size()) {
            if (ended_) return 0;
            const int e = av_read_frame(ctx_, packet_);
            if (e == AVERROR(EAGAIN)) continue;
            if (e < 0) {
                if (e != AVERROR_EOF && !(ctx_->pb && avio_feof(ctx_->pb) && ctx_->pb->error == 0)) {
                    Fail("read error in " + path_ + ": " + AvError(e));
                }
                ended_ = true;
                return 0;
            }
            if (packet_->stream_index == stream_) {
                pending_.assign(packet_->data, packet_->data + packet_->size);
                pos_ = 0;
            }
            av_packet_unref(packet_);
        }
        const size_t n = std::min(size, pending_.size() - pos_);
        std::memcpy(buffer, pending_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::string Kind() const override { return kind_; }
    int64_t SizeHint() const override { return size_; }
    const std::string& Path() const override { return path_; }

private:
    std::string path_;
    std::string kind_;
    AVFormatContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    int64_t size_ = -1;
    std::vector<uint8_t> pending_;
    size_t pos_ = 0;
    bool ended_ = false;
};

#endif

}  // namespace

DvInput::~DvInput() = default;

bool ContainersSupported() { return TESSIVOX_WITH_AVFORMAT != 0; }

std::unique_ptr<DvInput> DvInput::Open(const std::string& path) {
    if (path == "-") {
        struct stat st {};
        const int64_t size = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
        if (S_ISDIR(st.st_mode)) Fail("standard input is a directory");
        return std::make_unique<FdInput>("standard input", STDIN_FILENO, false, "stdin", size);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        Fail("cannot open " + path, error);
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        Fail(path + " is a directory, not a DV file");
    }
    auto raw = std::make_unique<FdInput>(path, fd, true, "raw DV", S_ISREG(st.st_mode) ? st.st_size : -1);
    uint8_t head[12];
    const size_t got = raw->Fill(head, sizeof head);
    const std::string container = ContainerOf(head, got);
    if (container.empty()) {
        raw->Unread(head, got);
        return raw;
    }
    if (!ContainersSupported()) {
        Fail(path + " is a " + container +
             " file; this build of tessivox reads raw DV only (built without libavformat)");
    }
#if TESSIVOX_WITH_AVFORMAT
    raw.reset();
    return std::make_unique<ContainerInput>(path, container);
#else
    return raw;
#endif
}

}  // namespace tessivox::stream
