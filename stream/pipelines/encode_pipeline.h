// A whole encode run: the audio of a sound file into the frames of an existing
// DV stream. Only audio DIF blocks and AAUX packs change; video, headers,
// subcode, junk between frames and a truncated tail are copied as they are.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessivox::stream {

struct EncodeOptions {
    std::string sound, dv, out;
    int quantization = 16;         // 16 or 12
    int pair = 0;                  // 12-bit: 1 or 2 writes that pair only; 0 all the sound's channels
    bool keepSecondBlock = false;  // leave the second channel block as it was when it gets no audio
};

struct EncodeResult {
    std::string plan;  // where the sound's channels went, in words
    int rate = 0;
    int64_t frames = 0;        // frames encoded
    int64_t taken = 0;         // sample frames of the sound written
    int64_t padded = 0;        // sample frames of silence after the sound ran out
    int64_t paddedFrames = 0;  // frames that carry some of that silence
    int64_t soundLeft = 0;     // sample frames of the sound past the last frame
    int64_t junk = 0;          // bytes of junk copied unchanged
    int64_t truncated = 0;     // truncated frames copied unchanged
};

// Options that contradict each other (--pair without 12-bit).
class EncodeUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EncodeUsageError, and StreamError on a sound or DV stream that cannot
// be read or encoded as asked, and on output failures; then nothing is written.
EncodeResult RunEncode(const EncodeOptions& options);

}  // namespace tessivox::stream
