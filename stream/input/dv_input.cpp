#include "stream/input/dv_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

#include "format/dif_layout.h"
#include "stream/input/frame_finder.h"
#include "stream/input/stream_error.h"

#if TESSIVOX_WITH_AVFORMAT
#include <dlfcn.h>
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
    void SetKind(std::string kind, std::string note) {
        kind_ = std::move(kind);
        note_ = std::move(note);
    }
    std::string Note() const override { return note_; }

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
    std::string note_;
    int64_t size_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> head_;
};

#if TESSIVOX_WITH_AVFORMAT

// A container libavformat cannot open at all.
struct Unopenable : StreamError {
    explicit Unopenable(const std::string& message) : StreamError(ErrorKind::Input, message) {}
};

// libavformat and the hundreds of libraries under it are loaded only when a
// container is opened: linked in, they cost a raw DV run more to start than
// decoding a gigabyte takes.
struct AvFormat {
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_strerror) av_strerror;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avio_size) avio_size;
    decltype(&::avio_feof) avio_feof;
};

const AvFormat& LoadAvFormat() {
    static const AvFormat av = [] {
        const std::string soname = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
        void* lib = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) Fail("cannot load " + soname + " to read containers: " + dlerror());
        AvFormat f{};
        auto bind = [lib, &soname](auto& fn, const char* name) {
            void* sym = dlsym(lib, name);
            if (!sym) Fail(soname + " lacks " + std::string(name));
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
        };
        bind(f.av_log_set_level, "av_log_set_level");
        bind(f.av_strerror, "av_strerror");
        bind(f.avformat_open_input, "avformat_open_input");
        bind(f.avformat_find_stream_info, "avformat_find_stream_info");
        bind(f.avformat_close_input, "avformat_close_input");
        bind(f.av_read_frame, "av_read_frame");
        bind(f.av_packet_alloc, "av_packet_alloc");
        bind(f.av_packet_free, "av_packet_free");
        bind(f.av_packet_unref, "av_packet_unref");
        bind(f.avio_size, "avio_size");
        bind(f.avio_feof, "avio_feof");
        return f;
    }();
    return av;
}

std::string AvError(const AvFormat& av, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(error, text, sizeof text);
    return text;
}

class ContainerInput : public DvInput {
public:
    ContainerInput(const std::string& path, std::string kind)
        : av_(LoadAvFormat()), path_(path), kind_(std::move(kind)) {
        av_.av_log_set_level(AV_LOG_FATAL);
        if (const int e = av_.avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr); e < 0) {
            throw Unopenable("cannot open " + path + " as " + kind_ + ": " + AvError(av_, e));
        }
        if (const int e = av_.avformat_find_stream_info(ctx_, nullptr); e < 0) {
            av_.avformat_close_input(&ctx_);
            throw Unopenable("cannot read the streams of " + path + ": " + AvError(av_, e));
        }
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            const AVCodecParameters* codec = ctx_->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && codec->codec_id == AV_CODEC_ID_DVVIDEO) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        if (stream_ < 0) {
            av_.avformat_close_input(&ctx_);
            Fail(path + ": the " + kind_ + " file holds no DV video stream");
        }
        packet_ = av_.av_packet_alloc();
        if (ctx_->pb) size_ = av_.avio_size(ctx_->pb);
    }
    ~ContainerInput() override {
        av_.av_packet_free(&packet_);
        av_.avformat_close_input(&ctx_);
    }

    size_t Read(uint8_t* buffer, size_t size) override {
        while (pos_ == pending_.size()) {
            if (ended_) return 0;
            const int e = av_.av_read_frame(ctx_, packet_);
            if (e == AVERROR(EAGAIN)) continue;
            if (e < 0) {
                if (e != AVERROR_EOF && !(ctx_->pb && av_.avio_feof(ctx_->pb) && ctx_->pb->error == 0)) {
                    Fail("read error in " + path_ + ": " + AvError(av_, e));
                }
                ended_ = true;
                if (CutTail()) continue;
                return 0;
            }
            if (packet_->stream_index == stream_) {
                pending_.assign(packet_->data, packet_->data + packet_->size);
                pos_ = 0;
                if (packet_->pos >= 0) lastEnd_ = packet_->pos + packet_->size;
            }
            av_.av_packet_unref(packet_);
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
    // A file cut inside its last DV packet: the demuxer drops the partial packet
    // without a word. Its bytes lie whole after the last packet delivered, so a
    // frame start there with less than a frame behind it to the end of the file
    // is passed on, and the frame finder reports it truncated. A container's own
    // trailer (an index, cues, tags) holds no frame start.
    bool CutTail() {
        if (lastEnd_ < 0 || size_ <= lastEnd_) return false;
        const int64_t rest = std::min<int64_t>(size_ - lastEnd_, 2 * System625::FrameBytes);
        std::vector<uint8_t> tail(static_cast<size_t>(rest));
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const ssize_t got = pread(fd, tail.data(), tail.size(), lastEnd_);
        close(fd);
        if (got <= 0) return false;
        tail.resize(static_cast<size_t>(got));
        for (size_t at = 0; at + FrameProbeBytes <= tail.size(); ++at) {
            if (!IsFrameStart(tail.data() + at)) continue;
            const int64_t left = size_ - (lastEnd_ + static_cast<int64_t>(at));
            const int64_t whole = HeaderSystem(tail.data() + at) == 0 ? System525::FrameBytes : System625::FrameBytes;
            if (left >= whole || at + left != tail.size()) return false;
            pending_.assign(tail.begin() + static_cast<std::ptrdiff_t>(at), tail.end());
            pos_ = 0;
            return true;
        }
        return false;
    }

    const AvFormat& av_;
    std::string path_;
    std::string kind_;
    AVFormatContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    int64_t size_ = -1;
    std::vector<uint8_t> pending_;
    size_t pos_ = 0;
    bool ended_ = false;
    int64_t lastEnd_ = -1;  // file offset just past the last DV packet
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
    try {
        return std::make_unique<ContainerInput>(path, container);
    } catch (const Unopenable& e) {
        // A capture cut short leaves a container without its index (QuickTime
        // writes its moov atom last). The DIF frames in it are still found by
        // their header blocks; the container's own bytes around them come out
        // as junk.
        raw->Unread(head, got);
        raw->SetKind(container + ", scanned as raw DV", e.what());
        return raw;
    }
#else
    return raw;
#endif
}

}  // namespace tessivox::stream
