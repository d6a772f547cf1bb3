#include "stream/output/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"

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

    static FLAC__StreamEncoderWriteStatus EncoderWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                       size_t bytes, uint32_t, uint32_t, void* user) {
        return Of(user).Put(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                           : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    static FLAC__StreamEncoderSeekStatus EncoderSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user) {
        Of(user).pos = static_cast<int64_t>(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamEncoderTellStatus EncoderTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user) {
        *offset = static_cast<FLAC__uint64>(Of(user).pos);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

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

namespace {

FLAC__StreamEncoder* Encoder(void* p) { return static_cast<FLAC__StreamEncoder*>(p); }

bool Append(FLAC__StreamMetadata* comment, const std::string& key, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, key.c_str(), value.c_str()) &&
           FLAC__metadata_object_vorbiscomment_append_comment(comment, entry, /*copy=*/false);
}

// Room in the padding block for the fields added at Finish.
constexpr uint32_t LatePadding = 1024;

}  // namespace

FlacWriter::FlacWriter(AtomicOutput& out, int channels, int sampleRate, const CommentFields& fields)
    : out_(out), channels_(channels), io_(std::make_unique<Io>()) {
    io_->out = &out;
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (!e) throw std::bad_alloc();
    encoder_ = e;
    FLAC__stream_encoder_set_channels(e, static_cast<uint32_t>(channels));
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, static_cast<uint32_t>(sampleRate));
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_max_lpc_order(e, 12);
    FLAC__stream_encoder_set_do_exhaustive_model_search(e, true);
    FLAC__stream_encoder_set_max_residual_partition_order(e, 6);

    FLAC__StreamMetadata* comment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    bool ok = comment && padding;
    for (const auto& [key, value] : fields) ok = ok && Append(comment, key, value);
    if (padding) padding->length = LatePadding;
    FLAC__StreamMetadata* blocks[2] = {comment, padding};
    ok = ok && FLAC__stream_encoder_set_metadata(e, blocks, 2);
    const FLAC__StreamEncoderInitStatus status =
        ok ? FLAC__stream_encoder_init_stream(e, Io::EncoderWrite, Io::EncoderSeek, Io::EncoderTell, nullptr, io_.get())
           : FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
    // The encoder has written the metadata by now and keeps no pointer to it.
    FLAC__metadata_object_delete(comment);
    FLAC__metadata_object_delete(padding);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        if (io_->error) throw *io_->error;
        Failed(std::string("cannot start the FLAC encoder: ") + FLAC__StreamEncoderInitStatusString[status]);
    }
}

FlacWriter::~FlacWriter() {
    if (encoder_) FLAC__stream_encoder_delete(Encoder(encoder_));
}

void FlacWriter::Failed(const std::string& what) {
    if (io_->error) throw *io_->error;
    out_.Fail("cannot write " + out_.Path() + ": " + what, 0);
}

void FlacWriter::Write(const int16_t* interleaved, int64_t sampleFrames) {
    if (sampleFrames <= 0) return;
    wide_.assign(interleaved, interleaved + sampleFrames * channels_);
    if (!FLAC__stream_encoder_process_interleaved(Encoder(encoder_), wide_.data(), static_cast<uint32_t>(sampleFrames))) {
        Failed(FLAC__stream_encoder_get_resolved_state_string(Encoder(encoder_)));
    }
}

void FlacWriter::Finish(const CommentFields& late) {
    FLAC__StreamEncoder* e = Encoder(encoder_);
    if (!FLAC__stream_encoder_finish(e)) Failed(FLAC__stream_encoder_get_resolved_state_string(e));
    if (io_->error) throw *io_->error;
    if (late.empty()) return;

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
