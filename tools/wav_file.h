// A 16-bit PCM sound file written through libsndfile.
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

}  // namespace tool
