// 16-bit FLAC through libFLAC, written through an AtomicOutput: Vorbis comment
// fields of their own, STREAMINFO with the MD5 of the audio, and settings that
// compress at least as well as common encoders at their default level.
// Chunks of whole blocks are encoded
// on threads of the writer's own and joined in order (flac_frames.h). Fields
// known only at the end (the loudness) go into the comment block at Finish, in
// the padding left for them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessivox::stream {

class AtomicOutput;

using CommentFields = std::vector<std::pair<std::string, std::string>>;

class FlacWriter {
public:
    // `out` is seekable, stays the caller's and outlives the writer. `threads`
    // encode at once.
    FlacWriter(AtomicOutput& out, int channels, int sampleRate, const CommentFields& fields, int threads);
    ~FlacWriter();
    FlacWriter(const FlacWriter&) = delete;
    FlacWriter& operator=(const FlacWriter&) = delete;

    void Write(const int16_t* interleaved, int64_t sampleFrames);
    // From everything written, only the first `keep` channels: the frames are
    // read back, decoded, handed to `rewritten` and encoded again over the old
    // ones (each new frame is no longer than the one it replaces), and the file
    // is shortened at Finish. `fields` replace the comment fields of their names.
    // Write may not follow.
    void KeepChannels(int keep, const CommentFields& fields,
                      const std::function<void(const int16_t*, int64_t)>& rewritten);
    // Completes the stream and adds `late` to its comment block.
    void Finish(const CommentFields& late);

    struct Io;
    struct Encoded {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> frameSizes;
        std::string error;
    };
    class Threads;

private:
    [[noreturn]] void Failed(const std::string& what);
    void Submit();
    void WriteOldest();

    AtomicOutput& out_;
    int channels_, sampleRate_;
    std::unique_ptr<Io> io_;
    std::unique_ptr<Threads> threads_;
    std::vector<int32_t> chunk_;
    std::deque<std::future<Encoded>> encoding_;
    int64_t headerBytes_ = 0;
    bool rewritten_ = false;  // KeepChannels has rewritten the frames
    CommentFields replaced_;
    uint64_t submitted_ = 0, samples_ = 0;  // frames handed to the threads; sample frames written
    uint32_t minFrame_ = 0, maxFrame_ = 0;
    class Md5Sum;
    std::unique_ptr<Md5Sum> md5_;
};

}  // namespace tessivox::stream
