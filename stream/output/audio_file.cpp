#include "stream/output/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "stream/output/atomic_output.h"
#include "stream/input/stream_error.h"

namespace tessivox::stream {

// libsndfile writes through these callbacks, so every write error (a full
// disk) is caught here with its errno rather than lost inside the library.
struct AudioFileWriter::Io {
    AtomicOutput* out;
    sf_count_t pos = 0;
    sf_count_t length = 0;
    std::optional<StreamError> error;

    static Io& Of(void* user) { return *static_cast<Io*>(user); }
    static sf_count_t Length(void* user) { return Of(user).length; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Io& io = Of(user);
        const sf_count_t base = whence == SEEK_CUR ? io.pos : whence == SEEK_END ? io.length : 0;
        if (base + offset < 0) return -1;
        io.pos = base + offset;
        return io.pos;
    }
    static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
        Io& io = Of(user);
        const ssize_t n = pread(io.out->Fd(), ptr, static_cast<size_t>(count), io.pos);
        if (n < 0 && !io.error) {
            const std::string what = "cannot read back " + io.out->Name() + ": " + std::strerror(errno);
            io.error = StreamError(ErrorKind::Output, what);
        }
        if (n <= 0) return 0;
        io.pos += n;
        return n;
    }
    static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
        Io& io = Of(user);
        if (io.error) return 0;
        try {
            io.out->WriteAt(ptr, static_cast<size_t>(count), io.pos);
        } catch (const StreamError& e) {
            io.error = e;
            return 0;
        }
        io.pos += count;
        io.length = std::max(io.length, io.pos);
        return count;
    }
    static sf_count_t Tell(void* user) { return Of(user).pos; }
};

namespace {

std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool IsDevice(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A device takes WAV whatever its name (/dev/null, a terminal); a FIFO takes
// WAV unless its name asks for a type that cannot be written as it goes.
int FormatFor(const std::string& path) {
    if (path == "-" || IsDevice(path)) return SF_FORMAT_WAV;
    const std::string ext = Extension(path);
    if (ext == ".wav") return SF_FORMAT_RF64;
    if (ext == ".flac") return SF_FORMAT_FLAC;
    if (ext == ".aiff" || ext == ".aif") return SF_FORMAT_AIFF;
    if (ext == ".w64") return SF_FORMAT_W64;
    if (IsInPlaceOutput(path)) return SF_FORMAT_WAV;
    throw StreamError(ErrorKind::Output, path + ": unknown sound file type \"" + ext +
                                             "\"; use .wav, .flac, .aiff or .w64 (or - for WAV on standard output)");
}

void Copy(char* field, size_t size, const std::string& value) {
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), std::min(size, value.size()));
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

int TagId(const std::string& key) {
    static const std::pair<const char*, int> ids[] = {
        {"title", SF_STR_TITLE},   {"copyright", SF_STR_COPYRIGHT}, {"software", SF_STR_SOFTWARE},
        {"artist", SF_STR_ARTIST}, {"comment", SF_STR_COMMENT},     {"date", SF_STR_DATE},
        {"album", SF_STR_ALBUM},   {"license", SF_STR_LICENSE},     {"tracknumber", SF_STR_TRACKNUMBER},
        {"genre", SF_STR_GENRE},
    };
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [name, id] : ids) {
        if (lower == name) return id;
    }
    return 0;
}

}  // namespace

bool KnownSoundFile(const std::string& path) {
    try {
        FormatFor(path);
        return true;
    } catch (const StreamError&) {
        return false;
    }
}

AudioFileWriter::AudioFileWriter(const AudioFileRequest& request, const std::vector<std::string>& inputs) : request_(request) {
    const int container = FormatFor(request.path);
    if (request.channels < 1 || request.sampleRate < 1) {
        throw StreamError(ErrorKind::Output, request.path + ": " + std::to_string(request.channels) + " channels at " +
                                                 std::to_string(request.sampleRate) + " Hz cannot be written");
    }
    out_ = std::make_unique<AtomicOutput>(request.path, inputs);
    if (!out_->Seekable()) {
        if (container != SF_FORMAT_WAV && container != SF_FORMAT_RF64) {
            out_->Fail(OutputName(request.path) +
                           " is a pipe or FIFO and is written as it goes, which only WAV can be; name it .wav",
                       0);
        }
        // The sizes are not known until the end and cannot be written back.
        uint8_t header[44];
        const uint32_t blockAlign = 2 * static_cast<uint32_t>(request.channels);
        std::memcpy(header, "RIFF", 4);
        Put32(header + 4, 0xFFFFFFFF);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, 16);
        Put16(header + 20, 1);
        Put16(header + 22, static_cast<uint32_t>(request.channels));
        Put32(header + 24, static_cast<uint32_t>(request.sampleRate));
        Put32(header + 28, static_cast<uint32_t>(request.sampleRate) * blockAlign);
        Put16(header + 32, blockAlign);
        Put16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        Put32(header + 40, 0xFFFFFFFF);
        out_->Write(header, sizeof header);
        pipeWav_ = true;
        return;
    }

    io_ = std::make_unique<Io>();
    io_->out = out_.get();
    SF_VIRTUAL_IO vio{Io::Length, Io::Seek, Io::Read, Io::Write, Io::Tell};
    SF_INFO info{};
    info.samplerate = request.sampleRate;
    info.channels = request.channels;
    info.format = container | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&vio, SFM_WRITE, &info, io_.get());
    if (!file) {
        if (io_->error) throw *io_->error;
        out_->Fail("cannot write " + out_->Name() + ": " + sf_strerror(nullptr), 0);
    }
    sndfile_ = file;
    if (container == SF_FORMAT_RF64) {
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        SF_BROADCAST_INFO bext{};
        Copy(bext.description, sizeof bext.description, request.bext.description);
        Copy(bext.originator, sizeof bext.originator, request.bext.originator);
        Copy(bext.origination_date, sizeof bext.origination_date, request.bext.originationDate);
        Copy(bext.origination_time, sizeof bext.origination_time, request.bext.originationTime);
        bext.time_reference_low = static_cast<uint32_t>(request.bext.timeReference);
        bext.time_reference_high = static_cast<uint32_t>(request.bext.timeReference >> 32);
        bext.version = 1;
        Copy(bext.coding_history, sizeof bext.coding_history, request.bext.codingHistory);
        bext.coding_history_size =
            static_cast<uint32_t>(std::min(sizeof bext.coding_history, request.bext.codingHistory.size()));
        if (sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) {
            Close();
            out_->Fail("cannot write the bext chunk of " + out_->Name(), 0);
        }
    } else if (container == SF_FORMAT_FLAC) {
        std::string comment;
        for (const auto& [key, value] : request.tags) {
            if (const int id = TagId(key); id != 0 && id != SF_STR_COMMENT) {
                sf_set_string(file, id, value.c_str());
            } else {
                comment += (comment.empty() ? "" : "\n") + (id == SF_STR_COMMENT ? value : key + "=" + value);
            }
        }
        if (!comment.empty()) sf_set_string(file, SF_STR_COMMENT, comment.c_str());
    }
    if (io_->error) {
        Close();
        throw *io_->error;
    }
}

void AudioFileWriter::Write(const int16_t* interleaved, int64_t sampleFrames) {
    if (sampleFrames <= 0) return;
    if (pipeWav_) {
        std::vector<uint8_t> bytes(static_cast<size_t>(sampleFrames * request_.channels) * 2);
        for (size_t i = 0; i < bytes.size() / 2; ++i) Put16(&bytes[2 * i], static_cast<uint16_t>(interleaved[i]));
        out_->Write(bytes.data(), bytes.size());
    } else {
        auto* file = static_cast<SNDFILE*>(sndfile_);
        const sf_count_t n = sf_writef_short(file, interleaved, sampleFrames);
        if (io_->error) throw *io_->error;
        if (n != sampleFrames) out_->Fail("cannot write " + out_->Name() + ": " + sf_strerror(file), 0);
    }
    frames_ += sampleFrames;
}

void AudioFileWriter::Close() {
    if (sndfile_) {
        const int status = sf_close(static_cast<SNDFILE*>(sndfile_));
        sndfile_ = nullptr;
        if (io_ && io_->error) throw *io_->error;
        if (status != 0) out_->Fail("cannot complete " + out_->Name() + ": " + sf_error_number(status), 0);
    }
}

void AudioFileWriter::DigestAtSeal() { out_->DigestAtSeal(); }
const std::string& AudioFileWriter::Md5() const { return out_->Md5(); }
const std::string& AudioFileWriter::Sha256() const { return out_->Sha256(); }

void AudioFileWriter::Seal() {
    Close();
    out_->Seal();
}

void AudioFileWriter::Commit() {
    Close();
    out_->Commit();
}

void AudioFileWriter::Commit(const std::string& path) {
    if (FormatFor(path) != FormatFor(request_.path)) {
        out_->Fail(path + " names another sound file type than " + request_.path, 0);
    }
    Close();
    out_->Commit(path);
}

AudioFileWriter::~AudioFileWriter() {
    if (sndfile_) {
        sf_close(static_cast<SNDFILE*>(sndfile_));
        sndfile_ = nullptr;
    }
}

}  // namespace tessivox::stream
