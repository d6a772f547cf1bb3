// The same DV stream inside AVI (type 1 and type 2), QuickTime and Matroska
// decodes to the same PCM and the same report as the raw file: the tool reads
// the DIF frames the video packets carry, never a container's own audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Decoded {
    int status = -1;
    SF_INFO info{};
    std::vector<short> samples;
    nlohmann::json report;
};

Decoded Decode(const fs::path& dv, const fs::path& dir, const std::string& stem) {
    Decoded d;
    const fs::path wav = dir / (stem + ".wav"), report = dir / (stem + ".json");
    const std::string command = std::string(TESSIVOX_TOOL) + " decode --quiet " + dv.string() + " " + wav.string() +
                                " --report " + report.string() + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    d.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &d.info)) {
        d.samples.resize(static_cast<size_t>(d.info.frames * d.info.channels));
        sf_readf_short(f, d.samples.data(), d.info.frames);
        sf_close(f);
    }
    std::ifstream in(report);
    if (in) d.report = nlohmann::json::parse(in, nullptr, false);
    return d;
}

// The report without what names the file read and the files written.
nlohmann::json Content(nlohmann::json report) {
    if (!report.is_object()) return report;
    // What names the run rather than the audio: the input, its size, the tool's
    // command, the time, and the files (whose headers name the input).
    for (const char* key : {"input", "input_kind", "input_size", "tool", "created"}) report.erase(key);
    for (auto& segment : report["segments"]) {
        for (const char* key : {"file", "file_md5", "file_sha256"}) segment.erase(key);
    }
    return report;
}

struct ContainerCase {
    const char* name;
    const char* muxOption;
    const char* extension;
    const char* kind;
};

class ToolContainers : public testing::TestWithParam<ContainerCase> {};

TEST_P(ToolContainers, DecodeAsTheRawFile) {
    const auto c = GetParam();
    const fs::path dir = fs::path(TESSIVOX_SCRATCH) / "containers" / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* sample : {"ntsc-48k-stereo.dv", "pal-32k-stereo.dv"}) {
        const fs::path raw = fs::path(TESSIVOX_SAMPLES) / sample;
        const fs::path wrapped = dir / (std::string(sample) + c.extension);
        const std::string mux =
            std::string(TESSIVOX_MUX_DV) + " " + c.muxOption + " " + raw.string() + " " + wrapped.string();
        ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
        const Decoded fromRaw = Decode(raw, dir, std::string(sample) + ".raw");
        const Decoded fromContainer = Decode(wrapped, dir, std::string(sample) + ".wrapped");
        ASSERT_EQ(fromRaw.status, 0) << sample;
        EXPECT_EQ(fromContainer.status, 0) << sample;
        EXPECT_EQ(fromContainer.info.channels, fromRaw.info.channels);
        EXPECT_EQ(fromContainer.info.samplerate, fromRaw.info.samplerate);
        EXPECT_FALSE(fromRaw.samples.empty());
        EXPECT_EQ(fromContainer.samples, fromRaw.samples) << sample;
        EXPECT_EQ(fromContainer.report.value("input_kind", ""), c.kind);
        EXPECT_EQ(Content(fromContainer.report), Content(fromRaw.report)) << sample;
    }
}

// Cut inside its last frame (a capture that stopped), each container gives the
// frames as the raw file cut there does, the last one with the blocks it lost
// missing. QuickTime, cut before its index, is scanned as raw DV.
TEST_P(ToolContainers, CutFileReportsItsLastFrameTruncated) {
    const auto c = GetParam();
    const fs::path dir = fs::path(TESSIVOX_SCRATCH) / "cut" / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path raw = fs::path(TESSIVOX_SAMPLES) / "pal-32k-stereo.dv";
    const fs::path wrapped = dir / (std::string("whole") + c.extension);
    const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + c.muxOption + " " + raw.string() + " " + wrapped.string();
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
    const auto cutTo = [&](const fs::path& from, const fs::path& to, uintmax_t size) {
        std::ifstream in(from, std::ios::binary);
        std::vector<char> bytes(size);
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    };
    const fs::path cut = dir / (std::string("cut") + c.extension), rawCut = dir / "cut.dv";
    cutTo(wrapped, cut, fs::file_size(wrapped) - 60000);
    cutTo(raw, rawCut, fs::file_size(raw) - 60000);
    const Decoded fromRaw = Decode(rawCut, dir, "raw");
    const Decoded fromCut = Decode(cut, dir, "cut");
    EXPECT_EQ(fromCut.status, 1);
    EXPECT_FALSE(fromRaw.samples.empty());
    // The cut falls elsewhere in the DIF bytes of a container than in the raw
    // file, so only the last frame's surviving blocks differ.
    ASSERT_EQ(fromCut.samples.size(), fromRaw.samples.size());
    const size_t beforeLast = fromRaw.samples.size() - 2 * 1280;
    EXPECT_TRUE(std::equal(fromCut.samples.begin(), fromCut.samples.begin() + static_cast<std::ptrdiff_t>(beforeLast),
                           fromRaw.samples.begin()));
    int ok = 0, cutShort = 0;
    for (const auto& frame : fromCut.report["frame_list"]) {
        const std::string status = frame.value("status", "");
        ok += status == "ok";
        cutShort += status == "ok" && frame["missing_blocks"]["all"] != 0;
    }
    EXPECT_EQ(ok, 10);
    EXPECT_EQ(cutShort, 1);
}

INSTANTIATE_TEST_SUITE_P(Muxed, ToolContainers,
                         testing::Values(ContainerCase{"avi_type2", "", ".avi", "AVI"},
                                         ContainerCase{"avi_type1", "--type1", ".avi", "AVI"},
                                         ContainerCase{"mov", "", ".mov", "QuickTime"},
                                         ContainerCase{"mkv", "", ".mkv", "Matroska"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
