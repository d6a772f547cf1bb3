// One segment's sound file, gathered into fewer, larger writes. When every
// sample of the second pair of four-channel 12-bit audio turned out invalid,
// the file keeps the first pair only: a WAV or FLAC is rewritten in place;
// other formats are also written as the first pair, and that file is the one kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/output/audio_file.h"
#include "stream/output/audio_sink.h"
#include "stream/output/second_pair.h"

namespace tessivox::stream {

class SegmentFile {
public:
    // Throws StreamError(Output) when the file cannot be made. `pairFallback`
    // is honoured for four-channel 12-bit audio only.
    SegmentFile(const std::string& path, const SegmentStart& start, const std::string& input, bool pairFallback);
    void Write(const FrameAudio& audio);
    // Writes what is gathered and picks the file kept; true when it is the first pair.
    bool End();
    // Completes the file and flushes it to disk, not yet under its name; with
    // `digest`, the file's MD5 and SHA-256 are computed then.
    void Seal(bool digest = false);
    const std::string& Md5() const { return main_.writer->Md5(); }
    const std::string& Sha256() const { return main_.writer->Sha256(); }
    // Once sealed, the loudness its writer measured.
    const Loudness& Measured() const { return main_.writer->Measured(); }
    void Commit(const std::string& path);  // under a name decided at the end

private:
    struct Target {
        std::unique_ptr<AudioFileWriter> writer, pair;
        std::string path;
    };
    Target Make(const std::string& path) const;
    void Flush();

    SegmentStart start_;
    std::string input_;
    SecondPairWatch secondPair_;
    Target main_;
    std::vector<int16_t> pending_, pairBuffer_;
};

}  // namespace tessivox::stream
