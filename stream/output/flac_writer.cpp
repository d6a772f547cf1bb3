#include "stream/output/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "stream/input/digest.h"
#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/output/flac_frames.h"

namespace tessivox::stream {

// Every byte libFLAC writes or reads back goes through here, so a write error
// (a full disk) is caught with its errno.
struct FlacWriter::Io {
    AtomicOutput* out;
    int64_t pos = 0, length = 0;
    std::optional<StreamError> error;

    bool Put(const void* data, size_t size) {
        if (error) return false;
        try {
            out->WriteAt(data, size, pos);
        } catch (const StreamError& e) {
            error = e;
            return false;
        }
        pos += static_cast<int64_t>(size);
        length = std::max(length, pos);
        return true;
    }

    static Io& Of(void* p) { return *static_cast<Io*>(p); }

    static size_t Read(void* ptr, size_t size, size_t nmemb, FLAC__IOHandle h) {
        Io& io = Of(h);
        const size_t want = size * nmemb;
        if (size == 0 || want == 0) return 0;
        const ssize_t n = pread(io.out->Fd(), ptr, want, io.pos);
        if (n <= 0) return 0;
        io.pos += n;
        return static_cast<size_t>(n) / size;
    }
    static size_t Write(const void* ptr, size_t size, size_t nmemb, FLAC__IOHandle h) {
        return size == 0 ? 0 : Of(h).Put(ptr, size * nmemb) ? nmemb : 0;
    }
    static int Seek(FLAC__IOHandle h, FLAC__int64 offset, int whence) {
        Io& io = Of(h);
        const int64_t base = whence == SEEK_CUR ? io.pos : whence == SEEK_END ? io.length : 0;
        if (base + offset < 0) return -1;
        io.pos = base + offset;
        return 0;
    }
    static FLAC__int64 Tell(FLAC__IOHandle h) { return Of(h).pos; }
    static int Eof(FLAC__IOHandle h) { return Of(h).pos >= Of(h).length; }
};

// A few threads that run jobs as they come, kept for the writer's life.
class FlacWriter::Threads {
public:
    explicit Threads(int n) {
        for (int i = 0; i < n; ++i) threads_.emplace_back([this] { Run(); });
    }
    ~Threads() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_one();
    }
    size_t Count() const { return threads_.size(); }

private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool done_ = false;
    std::vector<std::thread> threads_;
};

class FlacWriter::Md5Sum : public Digest {
public:
    Md5Sum() : Digest("md5") {}
};

namespace {

constexpr uint32_t Blocksize = 4096;
// Sample frames a thread encodes at once: whole blocks, so only the stream's
// last frame is short.
constexpr int64_t ChunkFrames = Blocksize * 32;

bool Append(FLAC__StreamMetadata* comment, const std::string& key, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key.c_str(), value.c_str()) &&
           FLAC__metadata_object_vorbiscomment_append_comment(comment, entry, /*copy=*/false);
}

bool Replace(FLAC__StreamMetadata* comment, const std::string& key, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key.c_str(), value.c_str()) &&
           FLAC__metadata_object_vorbiscomment_replace_comment(comment, entry, /*all=*/true, /*copy=*/false);
}

// Room in the padding block for the fields added at Finish.
constexpr uint32_t LatePadding = 1024;

struct Capture {
    std::vector<uint8_t>* bytes;
    std::vector<uint32_t>* frames;  // null: keep the metadata too
};

FLAC__StreamEncoderWriteStatus Captured(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                        uint32_t samples, uint32_t, void* user) {
    auto& c = *static_cast<Capture*>(user);
    if (c.frames) {
        if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;  // the chunk's own stream header
        c.frames->push_back(static_cast<uint32_t>(bytes));
    }
    c.bytes->insert(c.bytes->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// An encoder with the stream's settings, writing into `capture`. A loose
// mid-side choice keeps the mode of earlier blocks between its trials, so a
// frame can come out longer than the left and right subframes alone.
FLAC__StreamEncoder* NewEncoder(int channels, int sampleRate, FLAC__StreamMetadata** metadata, uint32_t blocks,
                                Capture* capture, bool looseStereo) {
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (!e) throw std::bad_alloc();
    FLAC__stream_encoder_set_channels(e, static_cast<uint32_t>(channels));
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, static_cast<uint32_t>(sampleRate));
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_blocksize(e, Blocksize);
    // The cheapest settings found whose files stay no larger than common
    // encoders' at their default level, on tones (where the coefficient
    // precision counts most) as on noise: orders up to 8 searched
    // exhaustively, coefficients at full precision.
    FLAC__stream_encoder_set_max_lpc_order(e, 8);
    FLAC__stream_encoder_set_do_exhaustive_model_search(e, true);
    FLAC__stream_encoder_set_qlp_coeff_precision(e, 15);
    FLAC__stream_encoder_set_loose_mid_side_stereo(e, looseStereo);
    FLAC__stream_encoder_set_max_residual_partition_order(e, 4);
    if (blocks > 0) FLAC__stream_encoder_set_metadata(e, metadata, blocks);
    if (FLAC__stream_encoder_init_stream(e, Captured, nullptr, nullptr, nullptr, capture) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(e);
        return nullptr;
    }
    return e;
}

// The chunk's frames numbered from `firstFrame` on, as they stand in the whole
// stream, so the thread that joins the chunks only writes them.
FlacWriter::Encoded EncodeChunk(const std::vector<int32_t>& pcm, int channels, int sampleRate, uint64_t firstFrame,
                                bool looseStereo) {
    FlacWriter::Encoded out;
    std::vector<uint8_t> own;
    std::vector<uint32_t> sizes;
    Capture capture{&own, &sizes};
    FLAC__StreamEncoder* e = NewEncoder(channels, sampleRate, nullptr, 0, &capture, looseStereo);
    if (!e) {
        out.error = "cannot start the FLAC encoder";
        return out;
    }
    const auto frames = static_cast<uint32_t>(pcm.size() / static_cast<size_t>(channels));
    if (!FLAC__stream_encoder_process_interleaved(e, pcm.data(), frames) || !FLAC__stream_encoder_finish(e)) {
        out.error = FLAC__stream_encoder_get_resolved_state_string(e);
    }
    FLAC__stream_encoder_delete(e);
    out.bytes.reserve(own.size() + 8 * sizes.size());
    size_t at = 0;
    for (const uint32_t size : sizes) {
        const size_t before = out.bytes.size();
        AppendRenumbered(own.data() + at, size, firstFrame++, out.bytes);
        out.frameSizes.push_back(static_cast<uint32_t>(out.bytes.size() - before));
        at += size;
    }
    return out;
}

}  // namespace

FlacWriter::FlacWriter(AtomicOutput& out, int channels, int sampleRate, const CommentFields& fields, int threads)
    : out_(out),
      channels_(channels),
      sampleRate_(sampleRate),
      io_(std::make_unique<Io>()),
      threads_(std::make_unique<Threads>(std::max(1, threads))),
      md5_(std::make_unique<Md5Sum>()) {
    io_->out = &out;
    // The stream header comes from an encoder given the metadata and no audio;
    // STREAMINFO is completed at Finish.
    FLAC__StreamMetadata* comment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    bool ok = comment && padding;
    for (const auto& [key, value] : fields) ok = ok && Append(comment, key, value);
    if (padding) padding->length = LatePadding;
    FLAC__StreamMetadata* blocks[2] = {comment, padding};
    std::vector<uint8_t> header;
    Capture capture{&header, nullptr};
    FLAC__StreamEncoder* e = ok ? NewEncoder(channels, sampleRate, blocks, 2, &capture, true) : nullptr;
    ok = e && FLAC__stream_encoder_finish(e);
    if (e) FLAC__stream_encoder_delete(e);
    FLAC__metadata_object_delete(comment);
    FLAC__metadata_object_delete(padding);
    if (!ok || header.size() < 42) Failed("cannot start the FLAC encoder");
    io_->Put(header.data(), header.size());
    if (io_->error) throw *io_->error;
    headerBytes_ = static_cast<int64_t>(header.size());
}

FlacWriter::~FlacWriter() {
    for (auto& f : encoding_) f.wait();
}

void FlacWriter::Failed(const std::string& what) {
    if (io_->error) throw *io_->error;
    out_.Fail("cannot write " + out_.Name() + ": " + what, 0);
}

void FlacWriter::Write(const int16_t* interleaved, int64_t sampleFrames) {
    md5_->Add(interleaved, static_cast<size_t>(sampleFrames * channels_) * 2);
    samples_ += static_cast<uint64_t>(sampleFrames);
    while (sampleFrames > 0) {
        const int64_t room = ChunkFrames - static_cast<int64_t>(chunk_.size()) / channels_;
        const int64_t n = std::min(room, sampleFrames);
        chunk_.insert(chunk_.end(), interleaved, interleaved + n * channels_);
        interleaved += n * channels_;
        sampleFrames -= n;
        if (n == room) Submit();
    }
}

void FlacWriter::Submit() {
    if (chunk_.empty()) return;
    const uint64_t first = submitted_;
    submitted_ += (chunk_.size() / static_cast<size_t>(channels_) + Blocksize - 1) / Blocksize;
    auto job = std::make_shared<std::packaged_task<Encoded()>>(
        [pcm = std::move(chunk_), c = channels_, r = sampleRate_, first, loose = !rewritten_] {
            return EncodeChunk(pcm, c, r, first, loose);
        });
    chunk_ = {};
    encoding_.push_back(job->get_future());
    threads_->Post([job] { (*job)(); });
    while (encoding_.size() > threads_->Count()) WriteOldest();
}

void FlacWriter::WriteOldest() {
    const Encoded e = encoding_.front().get();
    encoding_.pop_front();
    if (!e.error.empty()) Failed(e.error);
    for (const uint32_t size : e.frameSizes) {
        minFrame_ = minFrame_ == 0 ? size : std::min(minFrame_, size);
        maxFrame_ = std::max(maxFrame_, size);
    }
    if (!io_->Put(e.bytes.data(), e.bytes.size())) throw *io_->error;
}

namespace {

// The frames of the file read back from `pos` on, each handed on decoded.
struct ReadBack {
    ReadBack(int file, int channels) : fd(file), keep(channels) {}
    int fd;
    int keep;
    int64_t pos = 0;
    std::vector<int16_t> pcm;
    std::function<void(const int16_t*, int64_t)> frame;
    bool failed = false;
    std::exception_ptr error;  // what handing a frame on threw: libFLAC is C, nothing may unwind through it

    static ReadBack& Of(void* p) { return *static_cast<ReadBack*>(p); }
    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* user) {
        ReadBack& r = Of(user);
        const ssize_t n = pread(r.fd, buffer, *bytes, r.pos);
        if (n < 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = static_cast<size_t>(n);
        r.pos += n;
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buffer[], void* user) {
        ReadBack& r = Of(user);
        const uint32_t n = f->header.blocksize;
        r.pcm.resize(static_cast<size_t>(n) * static_cast<size_t>(r.keep));
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < r.keep; ++c) r.pcm[i * static_cast<size_t>(r.keep) + static_cast<size_t>(c)] =
                static_cast<int16_t>(buffer[c][i]);
        }
        try {
            r.frame(r.pcm.data(), n);
        } catch (...) {
            r.error = std::current_exception();
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) { Of(user).failed = true; }
};

}  // namespace

void FlacWriter::KeepChannels(int keep, const CommentFields& fields,
                              const std::function<void(const int16_t*, int64_t)>& rewritten) {
    if (keep < 1 || keep >= channels_ || rewritten_) return;
    Submit();
    while (!encoding_.empty()) WriteOldest();
    const int was = channels_;
    // The stream starts again after its header: the frames are read from the
    // start of the file, always ahead of where the new ones are written, as a
    // pair's frame, its stereo mode tried on every block, is never longer than
    // the 4-channel frame it replaces.
    rewritten_ = true;
    replaced_ = fields;
    channels_ = keep;
    submitted_ = samples_ = 0;
    minFrame_ = maxFrame_ = 0;
    md5_ = std::make_unique<Md5Sum>();
    io_->pos = headerBytes_;
    ReadBack back{out_.Fd(), keep};
    back.frame = [&](const int16_t* pcm, int64_t frames) {
        if (rewritten) rewritten(pcm, frames);
        Write(pcm, frames);
    };
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    if (!d) throw std::bad_alloc();
    bool ok = FLAC__stream_decoder_init_stream(d, ReadBack::Read, nullptr, nullptr, nullptr, nullptr, ReadBack::Write,
                                               nullptr, ReadBack::Error, &back) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_stream(d) && !back.failed;
    FLAC__stream_decoder_delete(d);
    if (back.error) std::rethrow_exception(back.error);
    if (!ok) Failed("cannot read back the " + std::to_string(was) + "-channel frames");
}

void FlacWriter::Finish(const CommentFields& late) {
    Submit();
    while (!encoding_.empty()) WriteOldest();
    if (rewritten_) {
        if (ftruncate(out_.Fd(), io_->pos) != 0) out_.Fail("cannot shorten " + out_.Name(), errno);
        io_->length = io_->pos;
    }
    std::array<uint8_t, 16> md5{};
    const std::vector<uint8_t> digest = md5_->Finish();
    std::copy(digest.begin(), digest.end(), md5.begin());
    const auto info = StreamInfo(Blocksize, minFrame_, maxFrame_, static_cast<uint32_t>(sampleRate_), channels_,
                                 samples_, md5);
    out_.WriteAt(info.data(), info.size(), 8);  // after "fLaC" and the block's header
    if (late.empty() && replaced_.empty()) return;

    const FLAC__IOCallbacks callbacks{Io::Read, Io::Write, Io::Seek, Io::Tell, Io::Eof, nullptr};
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    if (!chain) throw std::bad_alloc();
    io_->pos = 0;
    bool ok = FLAC__metadata_chain_read_with_callbacks(chain, io_.get(), callbacks);
    FLAC__Metadata_Iterator* it = ok ? FLAC__metadata_iterator_new() : nullptr;
    ok = it != nullptr;
    if (ok) {
        FLAC__metadata_iterator_init(it, chain);
        while (FLAC__metadata_iterator_get_block_type(it) != FLAC__METADATA_TYPE_VORBIS_COMMENT &&
               FLAC__metadata_iterator_next(it)) {
        }
        FLAC__StreamMetadata* comment = FLAC__metadata_iterator_get_block(it);
        ok = comment->type == FLAC__METADATA_TYPE_VORBIS_COMMENT;
        for (const auto& [key, value] : replaced_) ok = ok && Replace(comment, key, value);
        for (const auto& [key, value] : late) ok = ok && Append(comment, key, value);
    }
    // The padding left at the start takes the longer comment block, so the
    // blocks are rewritten in place and the audio stays where it is.
    ok = ok && !FLAC__metadata_chain_check_if_tempfile_needed(chain, /*use_padding=*/true);
    io_->pos = 0;
    ok = ok && FLAC__metadata_chain_write_with_callbacks(chain, /*use_padding=*/true, io_.get(), callbacks);
    const std::string why = FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)];
    if (it) FLAC__metadata_iterator_delete(it);
    FLAC__metadata_chain_delete(chain);
    if (!ok) Failed("cannot add the loudness to the comment block: " + why);
}

}  // namespace tessivox::stream
