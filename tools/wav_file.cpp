#include "wav_file.h"

namespace tool {

SoundWriter::~SoundWriter() { Close(); }

bool SoundWriter::Open(const std::string& path, int rate, int channels, std::string* error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

bool SoundWriter::Write(const int16_t* interleaved, long frames, std::string* error) {
    if (sf_writef_short(file_, interleaved, frames) != frames) {
        *error = std::string("write failed: ") + sf_strerror(file_);
        return false;
    }
    frames_ += frames;
    return true;
}

void SoundWriter::Close() {
    if (file_) sf_close(file_);
    file_ = nullptr;
}

SoundReader::~SoundReader() {
    if (file_) sf_close(file_);
}

bool SoundReader::Open(const std::string& path, std::string* error) {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) {
        *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

long SoundReader::Read(int16_t* interleaved, long frames) {
    const long got = static_cast<long>(sf_readf_short(file_, interleaved, frames));
    read_ += got;
    return got;
}

}  // namespace tool
