// 16-bit PCM WAV as Broadcast Wave readers take it: JUNK (28 bytes, room for
// ds64), fmt (format tag 1 for one or two channels, WAVE_FORMAT_EXTENSIBLE
// with channel mask 0 beyond), bext, `MD5 ` (the digest of the data chunk's
// bytes), data. A file past 4 GB becomes RF64 in place: ds64 replaces JUNK
// and the RIFF and data sizes read 0xFFFFFFFF. The header is written again at
// Finish with the sizes, the loudness (bext version 2) and the digest. A
// stream that cannot be rewritten (a pipe) gets sizes of 0xFFFFFFFF, bext
// version 1 and no `MD5 ` chunk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/analysis/loudness.h"
#include "stream/input/digest.h"

namespace tessivox::stream {

class AtomicOutput;

struct BroadcastInfo {
    std::string description, originator, originatorReference,
        originationDate /*YYYY-MM-DD*/, originationTime /*HH:MM:SS*/;
    uint64_t timeReference = 0;
    std::string codingHistory;  // lines of EBU R98, each ending in CR LF
};

// A 32-character OriginatorReference no other file gets: the UTC time of the
// call and 64 random bits.
std::string UniqueOriginatorReference();

class WavWriter {
public:
    // `out` stays the caller's and outlives the writer. Writes the header;
    // throws StreamError(Output) as AtomicOutput does.
    WavWriter(AtomicOutput& out, int channels, int sampleRate, const BroadcastInfo& bext);
    void Write(const int16_t* interleaved, int64_t sampleFrames);
    // Rewrites the data written so far in place with only its first `keep`
    // channels; each rewritten block also goes to `rewritten`.
    void KeepChannels(int keep, const std::function<void(const int16_t*, int64_t)>& rewritten);
    // Writes the final header (a no-op on a stream that cannot be rewritten).
    void Finish(const Loudness& loudness);

    int64_t SampleFrames() const { return frames_; }
    int Channels() const { return channels_; }
    std::array<uint8_t, 16> DataMd5() const { return md5Value_; }
    // RF64 from this RIFF size on; lowered only to test the RF64 form.
    void SetRf64Above(uint64_t riffBytes) { rf64Above_ = riffBytes; }

private:
    std::vector<uint8_t> Header(const Loudness* loudness, uint64_t dataBytes) const;
    void Put(const void* data, size_t size);

    AtomicOutput& out_;
    int channels_, sampleRate_;
    BroadcastInfo bext_;
    bool streaming_;
    int64_t frames_ = 0;
    int64_t pos_ = 0;
    uint64_t rf64Above_ = 0xFFFFFFFFull;
    Digest md5_{"md5"};
    std::array<uint8_t, 16> md5Value_{};
    std::vector<uint8_t> swapped_;
};

}  // namespace tessivox::stream
