// Where a decode run's audio goes, segment by segment. Every output path is a
// sink: segment files (OUT, or STEM-001.EXT, STEM-002.EXT... when the audio
// changes), one file on standard output, one resampled file, the caller's
// memory, or no file but the loudness measured (info). MakeAudioSink chooses
// among them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/analysis/frame_labels.h"
#include "stream/analysis/loudness.h"
#include "stream/analysis/segmenter.h"
#include "stream/output/sample_sink.h"

namespace tessivox::stream {

// A segment as it begins: its arrangement and the labels of its first frame.
struct SegmentStart {
    int index = 0;  // from 1
    int64_t firstFrame = 0;
    Arrangement arr;
    Timecode tc;
    Recorded rec;
};

// One frame's audio: interleaved sample frames in the segment's arrangement.
struct FrameAudio {
    const int16_t* pcm = nullptr;
    int sampleFrames = 0;
    const int* invalid = nullptr;  // invalid samples per channel; null for silence put in
};

// Where a segment went: its file ("" for none) and, when the sink kept fewer
// channels than the segment has, how many and why; once sealed, the file's
// digests (lowercase hex, "" when none was asked or it is written in place)
// and the loudness its writer measured.
struct SegmentOutput {
    std::string file;
    int channels = 0;  // 0: all of them
    std::string channelNote;
    std::string md5, sha256;
    std::optional<Loudness> loudness;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // A segment begins; the one before it has been closed.
    virtual void Open(const SegmentStart& start) = 0;
    virtual void Write(const FrameAudio& audio) = 0;
    // The open segment ends.
    virtual void Close() = 0;
    // The run ends after its last Close: every file is complete and flushed to
    // disk, none yet under its final name.
    virtual void Finish() = 0;
    // Once the whole run has succeeded (its reports too): the files take their
    // final names. A sink destroyed without it leaves none of its files.
    virtual void Commit() {}
    // One entry per segment opened; the files are final after Finish.
    const std::vector<SegmentOutput>& Outputs() const { return outputs_; }

protected:
    std::vector<SegmentOutput> outputs_;
};

struct SinkOptions {
    std::string output;  // "" none, "-" standard output, else a path (a FIFO or device: in place)
    std::string input;   // the input's name, for the files' labels and checks
    int resample = 0;    // 0: each segment at its own rate
    SampleSink* memory = nullptr;  // set: the audio goes there and `output` is not used
    bool noClobber = false;        // segment files refuse a file that exists
    bool digests = false;          // segment files give their MD5 and SHA-256
    bool measure = false;          // without a file (no output, or memory), each segment's loudness measured
};

// Throws StreamError(Output) when a file cannot be made, and whenever the
// chosen sink cannot take what it is given.
std::unique_ptr<AudioSink> MakeAudioSink(const SinkOptions& options);

// Where segment `index` (1-based) of `count` goes: OUT as given for one,
// STEM-001.EXT, STEM-002.EXT... for several.
std::string SegmentPath(const std::string& output, int index, int count);

}  // namespace tessivox::stream
