// One segment's sound file, gathered into fewer, larger writes. Four-channel
// 12-bit audio is also written as its first pair, and that file is the one kept
// when every sample of the second pair turned out invalid. A copy under a
// second name can be written beside it (the first segment, when OUT is a device
// or FIFO written in place, also goes to STEM-001.EXT).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/output/audio_file.h"
#include "stream/output/audio_sink.h"

namespace tessivox::stream {

class SegmentFile {
public:
    // Throws StreamError(Output) when the file cannot be made. `pairFallback`
    // is honoured for four-channel 12-bit audio only.
    SegmentFile(const std::string& path, const SegmentStart& start, const std::string& input, bool pairFallback);
    // The same audio also goes to `path`; throws as the constructor does.
    void AddCopy(const std::string& path);
    bool HasCopy() const { return copy_.writer != nullptr; }

    void Write(const FrameAudio& audio);
    // Writes what is gathered and picks the file kept; true when it is the first pair.
    bool End();
    void Commit();
    void Commit(const std::string& path);  // under a name decided at the end
    void CommitCopy();

private:
    struct Target {
        std::unique_ptr<AudioFileWriter> writer, pair;
    };
    Target Make(const std::string& path) const;
    void Flush();

    SegmentStart start_;
    std::string input_;
    bool pairFallback_;
    Target main_, copy_;
    std::vector<int16_t> pending_, pairBuffer_;
    int64_t secondPairInvalid_ = 0, secondPairSamples_ = 0;
};

}  // namespace tessivox::stream
