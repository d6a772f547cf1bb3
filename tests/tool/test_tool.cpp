// Runs the tessivox tool on the shipped samples and checks what it prints and
// that the WAV it writes carries the 1 kHz tone the samples were made with.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Output {
    int status;
    std::string text;
};

Output RunTool(const std::string& args) {
    const std::string command = std::string(TESSIVOX_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Sample(const char* name) { return std::string(TESSIVOX_SAMPLES) + "/" + name; }
std::string Scratch(const char* name) {
    std::filesystem::create_directories(TESSIVOX_SCRATCH);
    return std::string(TESSIVOX_SCRATCH) + "/" + name;
}

struct Wav {
    SF_INFO info{};
    std::vector<short> samples;
};

Wav ReadWav(const std::string& path) {
    Wav w;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.samples.resize(static_cast<size_t>(w.info.frames * w.info.channels));
    sf_readf_short(f, w.samples.data(), w.info.frames);
    sf_close(f);
    return w;
}

// Frequency of one channel from its rising zero crossings, and its peak.
void ToneOf(const Wav& w, int channel, double* hz, int* peak) {
    int crossings = 0;
    *peak = 0;
    for (sf_count_t i = 1; i < w.info.frames; ++i) {
        const int a = w.samples[(i - 1) * w.info.channels + channel];
        const int b = w.samples[i * w.info.channels + channel];
        if (a < 0 && b >= 0) ++crossings;
        *peak = std::max(*peak, std::abs(b));
    }
    *hz = crossings * static_cast<double>(w.info.samplerate) / static_cast<double>(w.info.frames);
}

struct SampleCase {
    const char* file;
    const char* infoLine;
    int rate;
    int frames;
    long sampleFrames;
};

class ToolOnSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(ToolOnSamples, InfoReportsTheStream) {
    const auto c = GetParam();
    const Output out = RunTool("info " + Sample(c.file));
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find(c.infoLine), std::string::npos) << out.text;
}

TEST_P(ToolOnSamples, DecodeWritesTheTone) {
    const auto c = GetParam();
    const std::string wav = Scratch((std::string(c.file) + ".wav").c_str());
    const Output out = RunTool("decode " + Sample(c.file) + " " + wav);
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("decoded " + std::to_string(c.frames) + " frames"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("refused 0 frames"), std::string::npos) << out.text;
    const Wav w = ReadWav(wav);
    ASSERT_EQ(w.info.channels, 2);
    EXPECT_EQ(w.info.samplerate, c.rate);
    EXPECT_EQ(w.info.frames, c.sampleFrames);
    for (int ch = 0; ch < 2; ++ch) {
        double hz;
        int peak;
        ToneOf(w, ch, &hz, &peak);
        EXPECT_NEAR(hz, 1000.0, 30.0) << "channel " << ch;
        EXPECT_GT(peak, 2500) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ToolOnSamples,
    testing::Values(SampleCase{"ntsc-48k-stereo.dv", "frames 0-10: 525/60 48 kHz 16-bit, channels 2, samples 1600-1602",
                               48000, 11, 1600 + 4 * 1602 + 1600 + 4 * 1602 + 1600},
                    SampleCase{"pal-32k-stereo.dv", "frames 0-9: 625/50 32 kHz 16-bit, channels 2, samples 1280", 32000,
                               10, 12800}),
    [](const auto& info) { return info.index == 0 ? "ntsc48k" : "pal32k"; });

TEST(Tool, ClearMessagesForBadInput) {
    const std::string truncated = Scratch("truncated.dv");
    {
        std::FILE* f = std::fopen(truncated.c_str(), "wb");
        std::vector<char> zeros(50000, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    const Output t = RunTool("info " + truncated);
    EXPECT_NE(t.status, 0);
    EXPECT_NE(t.text.find("truncated"), std::string::npos) << t.text;
    const Output missing = RunTool("decode /nonexistent.dv " + Scratch("x.wav"));
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.text.find("cannot open"), std::string::npos) << missing.text;
    EXPECT_EQ(RunTool("frobnicate").status, 2);
}

}  // namespace
