#include "stream/input/dv_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

#include "format/dif_layout.h"
#include "stream/input/frame_finder.h"
#include "stream/input/indexed_input.h"
#include "stream/input/packet_bytes.h"
#include "stream/input/packet_index.h"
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

constexpr int PipeBytes = 1 << 20;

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
        : path_(std::move(path)), fd_(fd), owned_(owned), kind_(std::move(kind)), size_(size) {
        if (size_ < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~FdInput() override {
        if (owned_) close(fd_);
        for (const int w : wake_) {
            if (w >= 0) close(w);
        }
    }
    void Interrupt() override {
        if (wake_[1] >= 0) [[maybe_unused]] const ssize_t n = write(wake_[1], "", 1);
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
            if (wake_[0] >= 0) {
                pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
                if (poll(ready, 2, -1) < 0 && errno == EINTR) continue;
                if (ready[1].revents) Fail("reading " + path_ + " was stopped");
            }
            const ssize_t n = read(fd_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("read error in " + path_ + " at byte " + std::to_string(offset_), errno);
            offset_ += static_cast<uint64_t>(n);
            if (n == 0) CheckSize();
            return static_cast<size_t>(n);
        }
    }
    std::optional<SizeChange> Changed() const override { return changed_; }
    int Fd() const { return fd_; }
    // Hands the descriptor over: the caller closes it.
    void Release() { owned_ = false; }
    std::vector<uint8_t> TakeHead() { return std::move(head_); }
    std::string Kind() const override { return kind_; }
    int64_t SizeHint() const override { return size_; }
    const std::string& Path() const override { return path_; }

private:
    // A regular file read to its end: a file cut or grown while it was read.
    void CheckSize() {
        struct stat st {};
        if (size_ < 0 || checked_ || fstat(fd_, &st) != 0) return;
        checked_ = true;
        const auto read = static_cast<int64_t>(offset_);
        if (read != size_ || st.st_size != size_) changed_ = SizeChange{size_, read, st.st_size};
    }

    std::string path_;
    int fd_;
    bool owned_;
    std::string kind_;
    std::string note_;
    int64_t size_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> head_;
    bool checked_ = false;
    std::optional<SizeChange> changed_;
    int wake_[2] = {-1, -1};  // a pipe or a terminal: Interrupt writes here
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
    decltype(&::av_packet_move_ref) av_packet_move_ref;
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_free_context) avformat_free_context;
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::av_malloc) av_malloc;
    decltype(&::av_freep) av_freep;
    decltype(&::avformat_index_get_entries_count) avformat_index_get_entries_count;
    decltype(&::avformat_index_get_entry) avformat_index_get_entry;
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
        bind(f.av_packet_move_ref, "av_packet_move_ref");
        bind(f.avformat_alloc_context, "avformat_alloc_context");
        bind(f.avformat_free_context, "avformat_free_context");
        bind(f.avio_alloc_context, "avio_alloc_context");
        bind(f.avio_context_free, "avio_context_free");
        bind(f.av_malloc, "av_malloc");
        bind(f.av_freep, "av_freep");
        bind(f.avformat_index_get_entries_count, "avformat_index_get_entries_count");
        bind(f.avformat_index_get_entry, "avformat_index_get_entry");
        return f;
    }();
    return av;
}

std::string AvError(const AvFormat& av, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(error, text, sizeof text);
    return text;
}

// The bytes libavformat reads from a descriptor that cannot seek (standard
// input), the head already taken for the container test first. What it reads
// while opening is kept, up to a bound, in case the container cannot be opened
// and the stream is scanned as raw DV instead.
class PipeFeed {
public:
    PipeFeed(int fd, std::vector<uint8_t> head) : fd_(fd), seen_(std::move(head)) {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~PipeFeed() {
        for (const int w : wake_) {
            if (w >= 0) close(w);
        }
    }
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;
    // Makes a read that waits on the pipe, now or later, fail at once.
    void Interrupt() {
        if (wake_[1] >= 0) [[maybe_unused]] const ssize_t n = write(wake_[1], "", 1);
    }

    static int Read(void* self, uint8_t* buffer, int size) { return static_cast<PipeFeed*>(self)->Read(buffer, size); }
    int Read(uint8_t* buffer, int size) {
        if (replay_ < seen_.size()) {
            const size_t n = std::min(static_cast<size_t>(size), seen_.size() - replay_);
            std::memcpy(buffer, seen_.data() + replay_, n);
            replay_ += n;
            if (!keeping_ && replay_ == seen_.size()) Forget();
            return static_cast<int>(n);
        }
        for (;;) {
            if (wake_[0] >= 0) {
                pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
                if (poll(ready, 2, -1) < 0 && errno == EINTR) continue;
                if (ready[1].revents) return AVERROR_EXIT;
            }
            const ssize_t n = read(fd_, buffer, static_cast<size_t>(size));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return AVERROR(errno);
            if (n == 0) return AVERROR_EOF;
            if (keeping_) {
                if (seen_.size() + static_cast<size_t>(n) > MaxKept) {
                    keeping_ = false;
                    overflowed_ = true;
                    Forget();
                } else {
                    seen_.insert(seen_.end(), buffer, buffer + n);
                    replay_ = seen_.size();
                }
            }
            return static_cast<int>(n);
        }
    }
    // The container is open: nothing more need be kept.
    void Opened() {
        keeping_ = false;
        if (replay_ == seen_.size()) Forget();
    }
    // Everything read so far, for a scan as raw DV; empty when too much was read.
    std::vector<uint8_t> Seen() { return overflowed_ ? std::vector<uint8_t>{} : std::move(seen_); }
    bool Overflowed() const { return overflowed_; }

private:
    static constexpr size_t MaxKept = 16u << 20;
    void Forget() {
        seen_.clear();
        seen_.shrink_to_fit();
        replay_ = 0;
    }

    int fd_;
    int wake_[2] = {-1, -1};
    std::vector<uint8_t> seen_;
    size_t replay_ = 0;
    bool keeping_ = true, overflowed_ = false;
};

class MemoryInput : public DvInput {
public:
    MemoryInput(const uint8_t* data, size_t size, std::string name) : data_(data), size_(size), name_(std::move(name)) {}
    size_t Read(uint8_t* buffer, size_t size) override {
        const size_t n = std::min(size, size_ - at_);
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }
    std::string Kind() const override { return "memory"; }
    int64_t SizeHint() const override { return static_cast<int64_t>(size_); }
    const std::string& Path() const override { return name_; }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
    std::string name_;
};

class ContainerInput : public DvInput {
public:
    // A file by its name; or, with `feed`, a stream libavformat reads through it.
    ContainerInput(const std::string& path, std::string kind, PipeFeed* feed = nullptr)
        : av_(LoadAvFormat()), path_(path), kind_(std::move(kind)) {
        av_.av_log_set_level(AV_LOG_FATAL);
        if (feed) {
            // Smaller than a DV packet, so libavformat reads each packet from the
            // pipe straight into its own buffer instead of copying it out of this one.
            constexpr int IoBytes = 64 << 10;
            ctx_ = av_.avformat_alloc_context();
            auto* buffer = static_cast<uint8_t*>(av_.av_malloc(IoBytes));
            io_ = av_.avio_alloc_context(buffer, IoBytes, 0, feed, &PipeFeed::Read, nullptr, nullptr);
            if (!ctx_ || !buffer || !io_) {
                FreeIo();
                Fail("out of memory opening " + path);
            }
            ctx_->pb = io_;
            ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        if (const int e = av_.avformat_open_input(&ctx_, feed ? nullptr : path.c_str(), nullptr, nullptr); e < 0) {
            FreeIo();
            throw Unopenable("cannot open " + path + " as " + kind_ + ": " + AvError(av_, e));
        }
        if (const int e = av_.avformat_find_stream_info(ctx_, nullptr); e < 0) {
            Close();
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
            Close();
            Fail(path + ": the " + kind_ + " file holds no DV video stream");
        }
        // The demuxer skips the other streams' packets instead of handing them out.
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            if (static_cast<int>(i) != stream_) ctx_->streams[i]->discard = AVDISCARD_ALL;
        }
        packet_ = av_.av_packet_alloc();
        if (ctx_->pb && !feed) size_ = av_.avio_size(ctx_->pb);
    }
    ~ContainerInput() override {
        av_.av_packet_free(&packet_);
        Close();
    }

    bool HasPackets() const override { return true; }

    bool NextPacket(Packet& p) override {
        for (;;) {
            if (ended_) return false;
            const int e = av_.av_read_frame(ctx_, packet_);
            if (e == AVERROR(EAGAIN)) continue;
            if (e < 0) {
                if (e != AVERROR_EOF && !(ctx_->pb && av_.avio_feof(ctx_->pb) && ctx_->pb->error == 0)) {
                    Fail("read error in " + path_ + ": " + AvError(av_, e));
                }
                ended_ = true;
                CheckSize();
                return CutTail(p);
            }
            if (packet_->stream_index != stream_ || packet_->size <= 0) {
                av_.av_packet_unref(packet_);
                continue;
            }
            if (packet_->pos >= 0) lastEnd_ = packet_->pos + packet_->size;
            AVPacket* held = av_.av_packet_alloc();
            if (!held) Fail("out of memory reading " + path_);
            av_.av_packet_move_ref(held, packet_);
            p.data = held->data;
            p.size = static_cast<size_t>(held->size);
            const AvFormat* av = &av_;
            p.hold = std::shared_ptr<AVPacket>(held, [av](AVPacket* q) { av->av_packet_free(&q); });
            return true;
        }
    }

    size_t Read(uint8_t* buffer, size_t size) override { return bytes_.Read(*this, buffer, size); }
    std::string Kind() const override { return kind_; }
    int64_t SizeHint() const override { return size_; }
    const std::string& Path() const override { return path_; }
    std::optional<SizeChange> Changed() const override { return changed_; }

    // Where the demuxer's index puts the DV packets: an AVI index entry names
    // its chunk, whose data follows the 8-byte tag and size; a QuickTime one
    // names the sample. Matroska's cues name clusters, not packets: none.
    PacketIndex Index() const {
        PacketIndex index;
        if (kind_ != "AVI" && kind_ != "QuickTime") return index;
        const AVStream* st = ctx_->streams[stream_];
        index.chunkHeader = kind_ == "AVI" ? 8 : 0;
        index.frames = std::max<int64_t>(st->nb_frames, 0);
        const int count = av_.avformat_index_get_entries_count(st);
        index.entries.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int k = 0; k < count; ++k) {
            const AVIndexEntry* e = av_.avformat_index_get_entry(const_cast<AVStream*>(st), k);
            // A sample an edit list leaves out is still demuxed, flagged to be dropped.
            if (!e || (e->flags & AVINDEX_DISCARD_FRAME) || e->pos > INT64_MAX - index.chunkHeader) return {};
            index.entries.push_back({e->pos + index.chunkHeader, e->size});
        }
        return index;
    }

private:
    void FreeIo() {
        if (io_) {
            av_.av_freep(&io_->buffer);
            av_.avio_context_free(&io_);
        }
        if (ctx_) {
            av_.avformat_free_context(ctx_);
            ctx_ = nullptr;
        }
    }
    void Close() {
        av_.avformat_close_input(&ctx_);
        FreeIo();
    }

    // A file whose size at the end is not its size at the open.
    void CheckSize() {
        struct stat st {};
        if (size_ < 0 || stat(path_.c_str(), &st) != 0 || st.st_size == size_) return;
        changed_ = SizeChange{size_, std::min<int64_t>(size_, st.st_size), st.st_size};
    }

    // A file cut inside its last DV packet: the demuxer drops the partial packet
    // without a word. Its bytes lie whole after the last packet delivered, so a
    // frame start there with less than a frame behind it to the end of the file
    // is passed on, and the frame finder reports it truncated. A container's own
    // trailer (an index, cues, tags) holds no frame start.
    bool CutTail(Packet& p) {
        if (lastEnd_ < 0 || size_ <= lastEnd_) return false;
        const int64_t rest = std::min<int64_t>(size_ - lastEnd_, 2 * System625::FrameBytes);
        auto tail = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(rest));
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const ssize_t got = pread(fd, tail->data(), tail->size(), lastEnd_);
        close(fd);
        if (got <= 0) return false;
        tail->resize(static_cast<size_t>(got));
        for (size_t at = 0; at + FrameProbeBytes <= tail->size(); ++at) {
            if (!IsFrameStart(tail->data() + at)) continue;
            const int64_t left = size_ - (lastEnd_ + static_cast<int64_t>(at));
            const int64_t whole = HeaderSystem(tail->data() + at) == 0 ? System525::FrameBytes : System625::FrameBytes;
            if (left >= whole || at + left != tail->size()) return false;
            p.data = tail->data() + at;
            p.size = tail->size() - at;
            p.hold = std::move(tail);
            return true;
        }
        return false;
    }

    const AvFormat& av_;
    std::string path_;
    std::string kind_;
    AVFormatContext* ctx_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    int64_t size_ = -1;
    PacketBytes bytes_;  // what Read hands out
    bool ended_ = false;
    int64_t lastEnd_ = -1;  // file offset just past the last DV packet
    std::optional<SizeChange> changed_;
};

// Standard input holding a container: the feed lives as long as the input.
class PipedContainer : public ContainerInput {
public:
    // Takes `feed` over once the container is open; left to the caller otherwise.
    PipedContainer(std::unique_ptr<PipeFeed>& feed, std::string kind)
        : ContainerInput("standard input", std::move(kind), feed.get()), feed_(std::move(feed)) {
        feed_->Opened();
    }
    void Interrupt() override { feed_->Interrupt(); }

private:
    std::unique_ptr<PipeFeed> feed_;
};

// A seekable file whose index holds up is read by it, not packet by packet.
std::unique_ptr<DvInput> ByIndex(const std::string& path, const std::string& kind, int fd, DvInput::Demux demux) {
    auto packets = std::make_unique<ContainerInput>(path, kind);
    if (demux == DvInput::Demux::ByPackets) return packets;
    PacketIndex index = packets->Index();
    if (index.entries.empty()) return packets;
    auto reopen = [path, kind]() -> std::unique_ptr<DvInput> { return std::make_unique<ContainerInput>(path, kind); };
    return IndexedInput::Over(std::move(packets), reopen, fcntl(fd, F_DUPFD_CLOEXEC, 0), std::move(index));
}

#endif

}  // namespace

DvInput::~DvInput() = default;

bool ContainersSupported() { return TESSIVOX_WITH_AVFORMAT != 0; }

std::unique_ptr<DvInput> DvInput::Open(const std::string& path, Demux demux) {
    const bool piped = path == "-";
    const int fd = piped ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        if (!piped) close(fd);
        Fail("cannot open " + path, error);
    }
    if (S_ISDIR(st.st_mode)) {
        if (!piped) close(fd);
        Fail(piped ? "standard input is a directory" : path + " is a directory, not a DV file");
    }
    const int64_t size = S_ISREG(st.st_mode) ? st.st_size : -1;
    // A larger pipe lets the writer run further ahead: fewer switches between it and the run.
    if (S_ISFIFO(st.st_mode)) [[maybe_unused]] const int grown = fcntl(fd, F_SETPIPE_SZ, PipeBytes);
    auto raw = piped ? std::make_unique<FdInput>("standard input", fd, false, "stdin", size)
                     : std::make_unique<FdInput>(path, fd, true, "raw DV", size);
    uint8_t head[12];
    const size_t got = raw->Fill(head, sizeof head);
    const std::string container = ContainerOf(head, got);
    if (container.empty()) {
        raw->Unread(head, got);
        return raw;
    }
    if (!ContainersSupported()) {
        Fail(raw->Path() + " is a " + container +
             " file; this build of tessivox reads raw DV only (built without libavformat)");
    }
#if TESSIVOX_WITH_AVFORMAT
    if (piped && S_ISREG(st.st_mode)) {
        // A file behind standard input can seek: opened again by name, it is
        // demuxed as the file itself is, at the file's speed.
        try {
            return ByIndex("/dev/stdin", container, fd, demux);
        } catch (const Unopenable& e) {
            raw->Unread(head, got);
            raw->SetKind(container + ", scanned as raw DV", e.what());
            return raw;
        }
    }
    if (piped && container == "QuickTime") {
        // Its index may follow the samples, out of reach of a stream that cannot
        // seek; the DIF frames are found by their header blocks instead.
        raw->Unread(head, got);
        raw->SetKind(container + ", scanned as raw DV",
                     "a QuickTime file on standard input is not demuxed: its index may follow the samples");
        return raw;
    }
    auto feed = piped ? std::make_unique<PipeFeed>(fd, std::vector<uint8_t>(head, head + got)) : nullptr;
    try {
        if (feed) return std::make_unique<PipedContainer>(feed, container);
        return ByIndex(path, container, fd, demux);
    } catch (const Unopenable& e) {
        // A capture cut short leaves a container without its index (QuickTime
        // writes its moov atom last). The DIF frames in it are still found by
        // their header blocks; the container's own bytes around them come out
        // as junk.
        if (feed) {
            if (feed->Overflowed()) {
                Fail(std::string(e.what()) + "; too much of standard input was read to scan it as raw DV");
            }
            const std::vector<uint8_t> seen = feed->Seen();
            raw->Unread(seen.data(), seen.size());
        } else {
            raw->Unread(head, got);
        }
        raw->SetKind(container + ", scanned as raw DV", e.what());
        return raw;
    }
#else
    return raw;
#endif
}

std::unique_ptr<DvInput> DvInput::FromMemory(const uint8_t* data, size_t size, const std::string& name) {
    return std::make_unique<MemoryInput>(data, size, name);
}

}  // namespace tessivox::stream
