// Runs the tessivox tool on the shipped samples and checks what it prints and
// that the WAV it writes carries the 1 kHz tone the samples were made with.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "oracle/dv_oracle.h"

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

bool WriteWav(const std::string& path, int rate, int channels, int format, const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
    return true;
}

// Two tones, a different one per channel, never at -32768.
std::vector<short> Tones(int rate, int channels, long frames) {
    std::vector<short> s;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            s.push_back(static_cast<short>(std::lround(20000 * std::sin(2 * M_PI * (440.0 + 560 * c) * i / rate))));
        }
    }
    return s;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

struct EncodeCase {
    const char* name;
    const char* dv;
    const char* options;
    int rate, channels;
    long wavFrames, dvSampleFrames;
    bool twelveBit;
    const char* message;
};

class ToolEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(ToolEncode, DecodeGivesBackTheSamples) {
    const auto c = GetParam();
    const std::string wav = Scratch((std::string(c.name) + ".in.wav").c_str());
    const std::string dv = Scratch((std::string(c.name) + ".dv").c_str());
    const std::string back = Scratch((std::string(c.name) + ".out.wav").c_str());
    const auto tones = Tones(c.rate, c.channels, c.wavFrames);
    ASSERT_TRUE(WriteWav(wav, c.rate, c.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tones));
    const Output enc = RunTool(std::string("encode ") + c.options + " " + wav + " " + Sample(c.dv) + " " + dv);
    ASSERT_EQ(enc.status, 0) << enc.text;
    EXPECT_NE(enc.text.find(c.message), std::string::npos) << enc.text;
    const Output dec = RunTool("decode " + dv + " " + back);
    ASSERT_EQ(dec.status, 0) << dec.text;

    const Wav w = ReadWav(back);
    ASSERT_EQ(w.info.channels, c.channels);
    ASSERT_EQ(w.info.samplerate, c.rate);
    ASSERT_EQ(w.info.frames, c.dvSampleFrames);
    for (long i = 0; i < c.dvSampleFrames * c.channels; ++i) {
        const short x = i < static_cast<long>(tones.size()) ? tones[i] : 0;
        const short want = c.twelveBit ? oracle::Expand12(oracle::Compress12(x)) : x;
        ASSERT_EQ(w.samples[i], want) << "sample " << i;
    }

    // Only audio DIF blocks may differ from the original stream.
    const auto original = ReadFile(Sample(c.dv));
    const auto encoded = ReadFile(dv);
    ASSERT_EQ(original.size(), encoded.size());
    const size_t frameBytes = std::string(c.dv).find("pal") == 0 ? 144000 : 120000;
    for (size_t i = 0; i < original.size(); ++i) {
        if (!oracle::IsAudioBlockByte(i % frameBytes) || (i % 12000 - 480) % 1280 < 3) {
            ASSERT_EQ(encoded[i], original[i]) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ToolEncode,
    testing::Values(
        EncodeCase{"ntsc_stereo_short_wav", "ntsc-48k-stereo.dv", "", 48000, 2, 12000, 17616, false, "frames carry silence"},
        EncodeCase{"ntsc_stereo_long_wav", "ntsc-48k-stereo.dv", "", 48000, 2, 20000, 17616, false,
                   "2384 sample frames of"},
        EncodeCase{"pal_mono_44k", "pal-32k-stereo.dv", "--quantization 16", 44100, 1, 17640, 17640, false, "10 frames"},
        EncodeCase{"pal_12bit_pair", "pal-32k-stereo.dv", "--quantization 12", 32000, 2, 12800, 12800, true, "12-bit"},
        EncodeCase{"ntsc_12bit_mono", "ntsc-48k-stereo.dv", "--quantization 12", 32000, 1, 11000, 11744, true,
                   "frames carry silence"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolEncode, RefusesSoundItCannotWrite) {
    struct Case {
        const char* name;
        int rate, channels, format;
        const char* options;
        const char* message;
    } cases[] = {
        {"rate", 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", "sampling rate 22050 Hz"},
        {"depth", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "", "only 16-bit PCM"},
        {"channels", 48000, 3, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", "3 channels"},
        {"twelve", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "--quantization 12", "32000 Hz only"},
    };
    for (const auto& c : cases) {
        const std::string wav = Scratch((std::string("bad_") + c.name + ".wav").c_str());
        ASSERT_TRUE(WriteWav(wav, c.rate, c.channels, c.format, Tones(c.rate, c.channels, 100)));
        const Output out =
            RunTool(std::string("encode ") + c.options + " " + wav + " " + Sample("ntsc-48k-stereo.dv") + " " +
                    Scratch("bad.dv"));
        EXPECT_EQ(out.status, 3) << c.name;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.name << ": " << out.text;
    }
    EXPECT_EQ(RunTool("encode --quantization 8 a.wav b.dv c.dv").status, 2);
}

}  // namespace
