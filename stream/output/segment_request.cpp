#include "stream/output/segment_request.h"

#include <filesystem>

namespace tessivox::stream {
namespace {

std::string ChannelMode(int channels) {
    switch (channels) {
        case 1:
            return "mono";
        case 2:
            return "stereo";
        default:
            return std::to_string(channels) + "-channel";
    }
}

}  // namespace

AudioFileRequest SegmentRequest(const std::string& path, const Arrangement& arr, const SegmentStart& first, int rate,
                                const std::string& input) {
    AudioFileRequest file;
    file.path = path;
    file.channels = arr.channels;
    file.sampleRate = rate;
    const std::string source = "DV " + SystemName(arr.system) + " " + std::to_string(arr.quantization) + "-bit";
    file.bext.description = "tessivox decode of " + std::filesystem::path(input).filename().string();
    file.bext.originator = "tessivox";
    file.bext.originationDate = first.rec.date;
    file.bext.originationTime = first.rec.time;
    file.bext.timeReference = TimecodeSamples(first.tc, arr.system, rate);
    file.bext.codingHistory = "A=PCM,F=" + std::to_string(arr.sampleRate) + ",W=" + std::to_string(arr.quantization) +
                              ",M=" + ChannelMode(arr.channels) + ",T=" + source + "\r\n";
    if (rate != arr.sampleRate) {
        file.bext.codingHistory +=
            "A=PCM,F=" + std::to_string(rate) + ",W=16,M=" + ChannelMode(arr.channels) + ",T=tessivox resampled\r\n";
    }
    file.tags["software"] = "tessivox";
    file.tags["comment"] = file.bext.description;
    file.tags["CODING_HISTORY"] = file.bext.codingHistory;
    file.tags["SOURCE"] = source;
    if (!first.rec.date.empty()) file.tags["date"] = first.rec.date;
    if (!first.rec.time.empty()) file.tags["ORIGINATION_TIME"] = first.rec.time;
    if (first.tc.present) {
        file.tags["TIMECODE"] = first.tc.Text();
        file.tags["TIME_REFERENCE"] = std::to_string(file.bext.timeReference);
    }
    return file;
}

}  // namespace tessivox::stream
