#include "stream/output/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "stream/input/stream_error.h"
#include "stream/input/usable_cpus.h"
#include "stream/output/atomic_output.h"
#include "stream/output/loudness_feed.h"
#include "stream/output/ordered_worker.h"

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

// The writer and the meters of one file, each fed by a thread of its own.
// The workers come last, so they stop before what they use goes.
struct AudioFileWriter::Encoders {
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<FlacWriter> flac;
    std::unique_ptr<LoudnessFeed> loudness;
    std::vector<std::unique_ptr<OrderedWorker>> workers;

    // As deep as the meters' queues, so the writer keeps up with them.
    void Feed(std::function<void(const std::vector<int16_t>&)> work) {
        workers.push_back(std::make_unique<OrderedWorker>(std::move(work), 48));
    }
};

namespace {

enum class Kind { Wav, Flac, Aiff, W64 };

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
Kind KindFor(const std::string& path) {
    if (path == "-" || IsDevice(path)) return Kind::Wav;
    const std::string ext = Extension(path);
    if (ext == ".wav") return Kind::Wav;
    if (ext == ".flac") return Kind::Flac;
    if (ext == ".aiff" || ext == ".aif") return Kind::Aiff;
    if (ext == ".w64") return Kind::W64;
    if (IsInPlaceOutput(path)) return Kind::Wav;
    throw StreamError(ErrorKind::Output, path + ": unknown sound file type \"" + ext +
                                             "\"; use .wav, .flac, .aiff or .w64 (or - for WAV on standard output)");
}

int StringId(const std::string& key) {
    static const std::pair<const char*, int> ids[] = {
        {"title", SF_STR_TITLE},   {"copyright", SF_STR_COPYRIGHT}, {"software", SF_STR_SOFTWARE},
        {"artist", SF_STR_ARTIST}, {"comment", SF_STR_COMMENT},     {"date", SF_STR_DATE},
    };
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [name, id] : ids) {
        if (lower == name) return id;
    }
    return 0;
}

// FLAC encodes on up to four threads of its own, one of the process's
// processors left to the decode: four outpace the decode and the loudness
// meters already, and each more holds another chunk in memory.
int FlacThreads() { return std::clamp(UsableCpus() - 1, 1, 4); }

// The gain to -23 LUFS in 1/256 dB, as R128_TRACK_GAIN states it.
std::string TrackGain(double integrated) {
    if (!std::isfinite(integrated)) return "0";
    return std::to_string(std::clamp(std::lround((-23.0 - integrated) * 256), -32768L, 32767L));
}

// A value in hundredths, as bext rounds it.
std::string Hundredths(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::round(v * 100) / 100 + 0.0);
    return text;
}

// The bext loudness values as Vorbis comment fields; a value the audio does
// not give is left out.
CommentFields LoudnessFields(const Loudness& l) {
    CommentFields fields{{"R128_TRACK_GAIN", TrackGain(l.integrated)}};
    // Silence gives no level, and then no range either.
    const bool levels = std::isfinite(l.truePeak) || std::isfinite(l.maxMomentary);
    const double none = -INFINITY;
    const std::pair<const char*, double> values[] = {
        {"LOUDNESS_INTEGRATED", l.integrated},
        {"LOUDNESS_RANGE", levels ? l.range : none},
        {"LOUDNESS_TRUE_PEAK", l.truePeak},
        {"LOUDNESS_MAX_MOMENTARY", l.maxMomentary},
        {"LOUDNESS_MAX_SHORT_TERM", l.maxShortTerm},
    };
    for (const auto& [key, v] : values) {
        if (std::isfinite(v)) fields.emplace_back(key, Hundredths(v));
    }
    return fields;
}

}  // namespace

bool KnownSoundFile(const std::string& path) {
    try {
        KindFor(path);
        return true;
    } catch (const StreamError&) {
        return false;
    }
}

AudioFileWriter::AudioFileWriter(const AudioFileRequest& request, const std::vector<std::string>& inputs)
    : request_(request), enc_(std::make_unique<Encoders>()) {
    const Kind kind = KindFor(request.path);
    if (request.channels < 1 || request.sampleRate < 1) {
        throw StreamError(ErrorKind::Output, request.path + ": " + std::to_string(request.channels) + " channels at " +
                                                 std::to_string(request.sampleRate) + " Hz cannot be written");
    }
    out_ = std::make_unique<AtomicOutput>(request.path, inputs);
    if (!out_->Seekable() && kind != Kind::Wav) {
        out_->Fail(OutputName(request.path) +
                       " is a pipe or FIFO and is written as it goes, which only WAV can be; name it .wav",
                   0);
    }
    const int channels = request.channels, rate = request.sampleRate;
    Encoders& e = *enc_;
    if (kind == Kind::Wav) {
        e.wav = std::make_unique<WavWriter>(*out_, channels, rate, request.bext);
        e.wav->SetRf64Above(request.rf64Above);
        WavWriter* wav = e.wav.get();
        e.Feed([wav](const std::vector<int16_t>& b) { wav->Write(b.data(), static_cast<int64_t>(b.size()) / wav->Channels()); });
    } else if (kind == Kind::Flac) {
        e.flac = std::make_unique<FlacWriter>(*out_, channels, rate, request.tags, FlacThreads());
        FlacWriter* flac = e.flac.get();
        e.Feed([flac, channels](const std::vector<int16_t>& b) {
            flac->Write(b.data(), static_cast<int64_t>(b.size()) / channels);
        });
    } else {
        io_ = std::make_unique<Io>();
        io_->out = out_.get();
        SF_VIRTUAL_IO vio{Io::Length, Io::Seek, Io::Read, Io::Write, Io::Tell};
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = (kind == Kind::Aiff ? SF_FORMAT_AIFF : SF_FORMAT_W64) | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open_virtual(&vio, SFM_WRITE, &info, io_.get());
        if (!file) {
            if (io_->error) throw *io_->error;
            out_->Fail("cannot write " + out_->Name() + ": " + sf_strerror(nullptr), 0);
        }
        sndfile_ = file;
        for (const auto& [key, value] : request.tags) {
            if (const int id = StringId(key)) sf_set_string(file, id, value.c_str());
        }
        if (io_->error) {
            CloseSndfile();
            throw *io_->error;
        }
        Io* io = io_.get();
        AtomicOutput* out = out_.get();
        e.Feed([file, io, out, channels](const std::vector<int16_t>& b) {
            const sf_count_t frames = static_cast<sf_count_t>(b.size()) / channels;
            const sf_count_t n = sf_writef_short(file, b.data(), frames);
            if (io->error) throw *io->error;
            if (n != frames) out->Fail("cannot write " + out->Name() + ": " + sf_strerror(file), 0);
        });
    }
    e.loudness = std::make_unique<LoudnessFeed>(channels, rate);
}

void AudioFileWriter::Write(const int16_t* interleaved, int64_t sampleFrames) {
    if (sampleFrames <= 0) return;
    const auto block = std::make_shared<const std::vector<int16_t>>(
        interleaved, interleaved + static_cast<size_t>(sampleFrames) * static_cast<size_t>(request_.channels));
    for (auto& w : enc_->workers) w->Push(block);
    enc_->loudness->Push(block);
    frames_ += sampleFrames;
}

bool AudioFileWriter::CanKeepChannels() const { return (enc_->wav || enc_->flac) && out_->Seekable(); }

void AudioFileWriter::KeepChannels(int keep, const CommentFields& fields) {
    if (!CanKeepChannels() || keep < 1 || keep >= request_.channels) return;
    keep_ = keep;
    keepFields_ = fields;
}

void AudioFileWriter::CloseSndfile() {
    if (!sndfile_) return;
    const int status = sf_close(static_cast<SNDFILE*>(sndfile_));
    sndfile_ = nullptr;
    if (io_ && io_->error) throw *io_->error;
    if (status != 0) out_->Fail("cannot complete " + out_->Name() + ": " + sf_error_number(status), 0);
}

void AudioFileWriter::Complete() {
    if (complete_) return;
    complete_ = true;
    Encoders& e = *enc_;
    for (auto& w : e.workers) w->Finish();
    e.workers.clear();
    loudness_ = e.loudness->Finish();
    if (keep_ > 0) {
        // Measured again on the channels kept.
        e.loudness = std::make_unique<LoudnessFeed>(keep_, request_.sampleRate);
        const auto measure = [&e](const int16_t* pcm, int64_t frames) { e.loudness->Add(pcm, frames); };
        if (e.wav) {
            e.wav->KeepChannels(keep_, measure);
        } else {
            e.flac->KeepChannels(keep_, keepFields_, measure);
        }
        loudness_ = e.loudness->Finish();
    }
    if (e.wav) e.wav->Finish(loudness_);
    if (e.flac) e.flac->Finish(LoudnessFields(loudness_));
    CloseSndfile();
}

void AudioFileWriter::DigestAtSeal() { out_->DigestAtSeal(); }
const std::string& AudioFileWriter::Md5() const { return out_->Md5(); }
const std::string& AudioFileWriter::Sha256() const { return out_->Sha256(); }

void AudioFileWriter::Seal() {
    Complete();
    out_->Seal();
}

void AudioFileWriter::Commit() {
    Complete();
    out_->Commit();
}

void AudioFileWriter::Commit(const std::string& path) {
    if (KindFor(path) != KindFor(request_.path)) {
        out_->Fail(path + " names another sound file type than " + request_.path, 0);
    }
    Complete();
    out_->Commit(path);
}

AudioFileWriter::~AudioFileWriter() {
    enc_->workers.clear();
    if (sndfile_) {
        sf_close(static_cast<SNDFILE*>(sndfile_));
        sndfile_ = nullptr;
    }
}

}  // namespace tessivox::stream
