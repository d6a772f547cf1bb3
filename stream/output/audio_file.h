// 16-bit sound files written through libsndfile, the format chosen by the
// extension: .wav (Broadcast Wave with a bext chunk; RF64 past 4 GB), .flac
// (Vorbis comments), .aiff/.aif, .w64. "-" writes WAV to standard output; to a
// pipe that is a RIFF WAVE whose sizes read 0xFFFFFFFF (length unknown).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessivox::stream {

struct BroadcastInfo {
    std::string description, originator, originationDate /*YYYY-MM-DD*/, originationTime /*HH:MM:SS*/;
    uint64_t timeReference = 0;
    std::string codingHistory;
};

struct AudioFileRequest {
    std::string path;  // "-" = standard output (WAV only)
    int channels = 2;
    int sampleRate = 48000;
    BroadcastInfo bext;
    // FLAC Vorbis comments. Keys title, copyright, software, artist, comment,
    // date, album, license, tracknumber, genre are fields of their own; other
    // keys go into the comment as KEY=value lines.
    std::map<std::string, std::string> tags;
};

class AtomicOutput;

// Whether AudioFileWriter writes a sound file of that name: a known extension,
// "-", or a device or FIFO written in place (WAV).
bool KnownSoundFile(const std::string& path);

class AudioFileWriter {
public:
    // Throws StreamError(Output) on an unknown extension, a path that is one of
    // `inputs`, a directory, a read-only file, or when the file cannot be made.
    AudioFileWriter(const AudioFileRequest& request, const std::vector<std::string>& inputs);
    // Throws StreamError(Output) on a write error (a full disk).
    void Write(const int16_t* interleaved, int64_t sampleFrames);
    // Completes the file and flushes it to disk, not yet under its final name
    // (AtomicOutput::Seal); Write may not follow.
    void Seal();
    // Completes the file and renames it to its final name.
    void Commit();
    // The same to `path`, a name decided at the end, checked as the
    // constructor checks its path; the extension must give the same format.
    void Commit(const std::string& path);
    // Without Commit, removes its own temporary file and nothing else.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    int64_t SampleFramesWritten() const { return frames_; }
    // The file's MD5 and SHA-256, computed at Seal once asked for (AtomicOutput::DigestAtSeal).
    void DigestAtSeal();
    const std::string& Md5() const;
    const std::string& Sha256() const;

    struct Io;

private:
    void Close();

    AudioFileRequest request_;
    std::unique_ptr<AtomicOutput> out_;
    std::unique_ptr<Io> io_;
    void* sndfile_ = nullptr;
    bool pipeWav_ = false;
    int64_t frames_ = 0;
};

}  // namespace tessivox::stream
