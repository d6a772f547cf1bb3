// 16-bit PCM sound files written and read through libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace tool {

class SoundWriter {
public:
    SoundWriter() = default;
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    bool Open(const std::string& path, int rate, int channels, std::string* error);
    bool Write(const int16_t* interleaved, long frames, std::string* error);
    void Close();
    bool isOpen() const { return file_ != nullptr; }
    long framesWritten() const { return frames_; }

private:
    SNDFILE* file_ = nullptr;
    long frames_ = 0;
};

// A sound file read through libsndfile (WAV, FLAC, AIFF, ...).
class SoundReader {
public:
    SoundReader() = default;
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    bool Open(const std::string& path, std::string* error);
    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    bool isPcm16() const { return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }
    // Reads up to `frames` sample frames; returns how many it read.
    long Read(int16_t* interleaved, long frames);
    // Sample frames not read yet.
    long remaining() const { return static_cast<long>(info_.frames) - read_; }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    long read_ = 0;
};

}  // namespace tool
