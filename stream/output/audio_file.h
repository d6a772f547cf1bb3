// 16-bit sound files, the format chosen by the extension: .wav (Broadcast Wave
// through the project's own writer: measured loudness, the data's MD5, RF64 in
// place past 4 GB), .flac (libFLAC: Vorbis comment fields, STREAMINFO MD5,
// the loudness as R128_TRACK_GAIN and LOUDNESS_* fields), .aiff/.aif and .w64
// (libsndfile, no loudness field). "-" writes WAV to standard output, with
// sizes of 0xFFFFFFFF and bext version 1 (no loudness fields). Every kind is
// measured, for the report. Encoding, hashing and measuring run on threads of
// the writer's own, fed in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/output/flac_writer.h"
#include "stream/output/wav_writer.h"

namespace tessivox::stream {

struct AudioFileRequest {
    std::string path;  // "-" = standard output (WAV only)
    int channels = 2;
    int sampleRate = 48000;
    BroadcastInfo bext;
    // FLAC Vorbis comment fields, each written as given (AIFF and W64 take
    // TITLE, ARTIST, COMMENT, DATE, SOFTWARE and COPYRIGHT).
    CommentFields tags;
    // WAV: RF64 from this RIFF size on; lowered only to test the RF64 form.
    uint64_t rf64Above = 0xFFFFFFFFull;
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
    // Throws StreamError(Output) on a write error (a full disk), possibly one
    // of an earlier block.
    void Write(const int16_t* interleaved, int64_t sampleFrames);
    // Whether KeepChannels works for this file (a seekable WAV or FLAC).
    bool CanKeepChannels() const;
    // From now on and for everything written so far, only the first `keep`
    // channels: the file is rewritten in place at Commit. A FLAC file's
    // comment fields named in `fields` take their values.
    void KeepChannels(int keep, const CommentFields& fields = {});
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
    // The loudness of the audio written, once sealed or committed.
    const Loudness& Measured() const { return loudness_; }
    // The file's MD5 and SHA-256, computed at Seal once asked for (AtomicOutput::DigestAtSeal).
    void DigestAtSeal();
    const std::string& Md5() const;
    const std::string& Sha256() const;

    struct Io;
    struct Encoders;

private:
    void Complete();
    void CloseSndfile();

    AudioFileRequest request_;
    std::unique_ptr<AtomicOutput> out_;
    std::unique_ptr<Io> io_;
    std::unique_ptr<Encoders> enc_;
    void* sndfile_ = nullptr;
    int keep_ = 0;
    CommentFields keepFields_;
    bool complete_ = false;
    int64_t frames_ = 0;
    Loudness loudness_ = LoudnessMeter::Unmeasured();
};

}  // namespace tessivox::stream
