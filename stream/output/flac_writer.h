// 16-bit FLAC through libFLAC, written through an AtomicOutput: Vorbis comment
// fields of their own, STREAMINFO with the MD5 of the audio, and settings that
// compress at least as well as common encoders at their default level (LPC
// orders up to 12, searched exhaustively). Fields known only at the end (the
// loudness) go into the comment block at Finish, in the padding left for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessivox::stream {

class AtomicOutput;

using CommentFields = std::vector<std::pair<std::string, std::string>>;

class FlacWriter {
public:
    // `out` is seekable, stays the caller's and outlives the writer.
    FlacWriter(AtomicOutput& out, int channels, int sampleRate, const CommentFields& fields);
    ~FlacWriter();
    FlacWriter(const FlacWriter&) = delete;
    FlacWriter& operator=(const FlacWriter&) = delete;

    void Write(const int16_t* interleaved, int64_t sampleFrames);
    // Completes the stream and adds `late` to its comment block.
    void Finish(const CommentFields& late);

    struct Io;

private:
    [[noreturn]] void Failed(const std::string& what);

    AtomicOutput& out_;
    int channels_;
    std::unique_ptr<Io> io_;
    void* encoder_ = nullptr;
    std::vector<int32_t> wide_;
};

}  // namespace tessivox::stream
