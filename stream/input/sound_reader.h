// A sound file read through libsndfile as interleaved 16-bit sample frames,
// zero-filled past its end: the audio an encode run writes into DV frames.
#pragma once

#include <cstdint>
#include <string>

namespace tessivox::stream {

class SoundReader {
public:
    // Throws StreamError(Input) when the file cannot be read.
    explicit SoundReader(const std::string& path);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    bool Pcm16() const { return pcm16_; }
    int64_t Remaining() const { return frames_ - read_; }

    // Up to `frames` sample frames, zero-filled beyond the end of the file;
    // returns how many the file gave. Throws StreamError(Input) on a read error.
    int64_t Read(int16_t* interleaved, int64_t frames);

private:
    std::string path_;
    void* file_ = nullptr;
    int rate_ = 0, channels_ = 0;
    bool pcm16_ = false;
    int64_t frames_ = 0, read_ = 0;
};

}  // namespace tessivox::stream
