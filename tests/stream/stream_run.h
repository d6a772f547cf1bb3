// Runs the decode pipeline on a fixture written to the scratch directory and
// reads back what it wrote: the sound files and the JSON report.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "stream/pipelines/decode_pipeline.h"

namespace fixture {

struct Sound {
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;
    int64_t Frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

Sound ReadSound(const std::string& path);
std::string Scratch(const std::string& name);

struct Outcome {
    tessivox::stream::DecodeResult result;
    nlohmann::json report;
    std::vector<Sound> sounds;                  // one per segment file
    std::vector<std::string> Statuses() const;  // frame_list statuses in order, junk included
};

// Writes `bytes` to NAME.dv and decodes it to NAME.wav with `options` (input,
// output and report filled in here).
Outcome Decode(const std::string& name, const std::vector<uint8_t>& bytes,
               tessivox::stream::DecodeOptions options = {});

// The same as info runs it: NAME.dv reported to NAME.json, no sound file.
Outcome Info(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace fixture
