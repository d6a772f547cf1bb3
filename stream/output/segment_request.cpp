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
    const std::string source = "DV " + SystemName(arr.system) + " " + std::to_string(arr.quantization) + "-bit tape";
    const std::string encoder = std::string("tessivox ") + TESSIVOX_VERSION;
    file.bext.description = "tessivox decode of " + std::filesystem::path(input).filename().string();
    file.bext.originator = "tessivox";
    file.bext.originationDate = first.rec.Date();
    file.bext.originationTime = first.rec.Time();
    file.bext.timeReference = TimecodeSamples(first.tc, arr.system, rate);
    // EBU R98: the tape's coding, then each step that made this file.
    const std::string mode = ",M=" + ChannelMode(arr.channels);
    file.bext.codingHistory = "A=PCM,F=" + std::to_string(arr.sampleRate) + ",W=" + std::to_string(arr.quantization) +
                              mode + ",T=" + source + "\r\n" + "A=PCM,F=" + std::to_string(arr.sampleRate) + ",W=16" +
                              mode + ",T=" + encoder + " decode\r\n";
    if (rate != arr.sampleRate) {
        file.bext.codingHistory += "A=PCM,F=" + std::to_string(rate) + ",W=16" + mode + ",T=" + encoder + " resample\r\n";
    }
    file.tags = {{"DESCRIPTION", file.bext.description},
                 {"SOURCE", std::filesystem::path(input).filename().string()},
                 {"ENCODER", encoder},
                 {"CODING_HISTORY", file.bext.codingHistory}};
    if (first.rec.hasDate) file.tags.emplace_back("ORIGINATION_DATE", first.rec.Date());
    if (first.rec.hasTime) file.tags.emplace_back("ORIGINATION_TIME", first.rec.Time());
    if (first.tc.present) {
        file.tags.emplace_back("TIMECODE", first.tc.Text());
        file.tags.emplace_back("TIME_REFERENCE", std::to_string(file.bext.timeReference));
    }
    return file;
}

}  // namespace tessivox::stream
