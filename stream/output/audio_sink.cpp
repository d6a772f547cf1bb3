#include "stream/output/audio_sink.h"

#include <cstdio>
#include <filesystem>

#include "stream/output/atomic_output.h"
#include "stream/output/measuring_sink.h"
#include "stream/output/memory_sink.h"
#include "stream/output/one_place_sink.h"
#include "stream/output/resampled_sink.h"
#include "stream/output/segment_files_sink.h"

namespace tessivox::stream {

std::unique_ptr<AudioSink> MakeAudioSink(const SinkOptions& o) {
    if (o.memory && o.measure) return std::make_unique<MeasuringSink>(std::make_unique<MemorySink>(*o.memory));
    if (o.memory) return std::make_unique<MemorySink>(*o.memory);
    if (o.output.empty() && o.measure) return std::make_unique<MeasuringSink>();
    if (o.output.empty()) return std::make_unique<NoAudioSink>();
    if (o.resample > 0) return std::make_unique<ResampledSink>(o.output, o.input, o.resample, o.digests);
    if (IsInPlaceOutput(o.output)) return std::make_unique<OnePlaceSink>(o.output, o.input);
    return std::make_unique<SegmentFilesSink>(o.output, o.input, o.noClobber, o.digests);
}

std::string SegmentPath(const std::string& output, int index, int count) {
    if (count <= 1) return output;
    const std::filesystem::path p(output);
    char number[24];
    std::snprintf(number, sizeof number, "-%03d", index);
    return (p.parent_path() / (p.stem().string() + number + p.extension().string())).string();
}

}  // namespace tessivox::stream
