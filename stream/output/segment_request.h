// The sound file a segment is written to: channels, rate, and the Broadcast
// Wave and FLAC labels taken from the segment's arrangement and first frame.
#pragma once

#include <string>

#include "stream/output/audio_file.h"
#include "stream/output/audio_sink.h"

namespace tessivox::stream {

// `arr`: the audio as written (channels may be fewer than the segment's);
// `rate`: the file's rate, which differs from arr.sampleRate when resampled.
AudioFileRequest SegmentRequest(const std::string& path, const Arrangement& arr, const SegmentStart& first, int rate,
                                const std::string& input);

}  // namespace tessivox::stream
