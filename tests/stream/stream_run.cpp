#include "stream_run.h"

#include <sndfile.h>

#include <filesystem>
#include <fstream>

#include "dv_fixture.h"
#include "stream/output/audio_sink.h"

namespace fixture {

Sound ReadSound(const std::string& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.channels = info.channels;
    s.rate = info.samplerate;
    s.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

std::string Scratch(const std::string& name) {
    std::filesystem::create_directories(TESSIVOX_SCRATCH);
    return std::string(TESSIVOX_SCRATCH) + "/" + name;
}

std::vector<std::string> Outcome::Statuses() const {
    std::vector<std::string> out;
    for (const auto& f : report["frame_list"]) out.push_back(f["status"].get<std::string>());
    return out;
}

Outcome Decode(const std::string& name, const std::vector<uint8_t>& bytes, tessivox::stream::DecodeOptions o) {
    const std::string dv = Scratch(name + ".dv");
    WriteFile(dv, bytes);
    o.input = dv;
    if (o.output.empty()) o.output = Scratch(name + ".wav");
    o.report = Scratch(name + ".json");
    for (int i = 1; i < 10; ++i) std::filesystem::remove(tessivox::stream::SegmentPath(o.output, i, 2));
    std::filesystem::remove(o.output);
    Outcome r;
    r.result = tessivox::stream::RunDecode(o);
    std::ifstream in(o.report);
    r.report = nlohmann::json::parse(in);
    for (const auto& s : r.result.segments) r.sounds.push_back(ReadSound(s.file));
    return r;
}

Outcome Info(const std::string& name, const std::vector<uint8_t>& bytes) {
    tessivox::stream::DecodeOptions o;
    o.input = Scratch(name + ".dv");
    WriteFile(o.input, bytes);
    o.report = Scratch(name + ".json");
    Outcome r;
    r.result = tessivox::stream::RunDecode(o);
    std::ifstream in(o.report);
    r.report = nlohmann::json::parse(in);
    return r;
}

}  // namespace fixture
