#include "stream/input/sound_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <string>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

SoundReader::SoundReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw StreamError(ErrorKind::Input, "cannot read " + path + ": " + sf_strerror(nullptr));
    // A read that failed while the header was parsed can leave an open file
    // that claims no audio; only the error left behind tells.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        const std::string why = sf_strerror(file);
        sf_close(file);
        throw StreamError(ErrorKind::Input, "cannot read " + path + ": " + why);
    }
    file_ = file;
    rate_ = info.samplerate;
    channels_ = info.channels;
    pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    frames_ = info.frames;
}

SoundReader::~SoundReader() { sf_close(static_cast<SNDFILE*>(file_)); }

int64_t SoundReader::Read(int16_t* interleaved, int64_t frames) {
    SNDFILE* file = static_cast<SNDFILE*>(file_);
    const sf_count_t got = sf_readf_short(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
        throw StreamError(ErrorKind::Input, "read error in " + path_ + ": " + sf_strerror(file));
    }
    // libsndfile can meet a failed read and report only a short count.
    if (got < frames && read_ + got < frames_) {
        throw StreamError(ErrorKind::Input, "read error in " + path_ + ": it stops after " +
                                                std::to_string(read_ + got) + " of its " + std::to_string(frames_) +
                                                " sample frames");
    }
    std::fill(interleaved + got * channels_, interleaved + frames * channels_, int16_t{0});
    read_ += got;
    return got;
}

}  // namespace tessivox::stream
