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
#include "tool/run_tool.h"

namespace {

using tooltest::Output;
using tooltest::RunTool;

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
    EXPECT_NE(out.text.find("frames: " + std::to_string(c.frames) + " ok, 0 recovered, 0 borrowed, 0 silence"),
              std::string::npos)
        << out.text;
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
    testing::Values(SampleCase{"ntsc-48k-stereo.dv",
                               "segment 1: frames 0-10, 525/60 48000 Hz 16-bit, 2 channel(s), 17616 sample frames "
                               "(expected 17618, drift -2)",
                               48000, 11, 1600 + 4 * 1602 + 1600 + 4 * 1602 + 1600},
                    SampleCase{"pal-32k-stereo.dv",
                               "segment 1: frames 0-9, 625/50 32000 Hz 16-bit, 2 channel(s), 12800 sample frames "
                               "(expected 12800, drift +0)",
                               32000, 10, 12800}),
    [](const auto& info) { return info.index == 0 ? "ntsc48k" : "pal32k"; });

TEST(Tool, ClearMessagesForBadInput) {
    const std::string zeros50k = Scratch("zeros50k.dv");
    {
        std::FILE* f = std::fopen(zeros50k.c_str(), "wb");
        std::vector<char> zeros(50000, 0);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    const Output t = RunTool("info " + zeros50k);
    EXPECT_EQ(t.status, 3);
    EXPECT_NE(t.text.find("holds no DV frame"), std::string::npos) << t.text;
    const Output missing = RunTool("decode /nonexistent.dv " + Scratch("x.wav"));
    EXPECT_EQ(missing.status, 3);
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

namespace {

// What a channel block of every encoded frame must hold.
enum class Holds { Pair12, Mono12, Silence12, Unchanged };

struct ArrangementCase {
    const char* name;
    const char* options;
    int channels;         // of the sound file (32 kHz)
    int firstChannel[2];  // sound channel in sample place 1 and 2 of the first block (-1: none)
    Holds first, second;
    int secondChannel;  // first sound channel in the second block's pair
    int secondPackPc2;  // expected PC2 of the second block's source pack, -1: as before
    const char* message;
};

void PrintTo(const ArrangementCase& c, std::ostream* os) { *os << c.name; }

class ToolEncodeArrangement : public testing::TestWithParam<ArrangementCase> {};

// 12-bit encodes into a 625/50 stream that already carries 12-bit four-channel
// audio: each block holds what the options say, and nothing outside the audio
// DIF blocks changes.
TEST_P(ToolEncodeArrangement, ChannelBlocksHoldWhatWasAsked) {
    const auto c = GetParam();
    const std::string base = Scratch((std::string(c.name) + ".base.dv").c_str());
    const std::string baseWav = Scratch((std::string(c.name) + ".base.wav").c_str());
    ASSERT_TRUE(WriteWav(baseWav, 32000, 4, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tones(32000, 4, 12800)));
    const Output made = RunTool("encode --quantization 12 " + baseWav + " " + Sample("pal-32k-stereo.dv") + " " + base);
    ASSERT_EQ(made.status, 0) << made.text;

    const std::string wav = Scratch((std::string(c.name) + ".wav").c_str());
    const std::string dv = Scratch((std::string(c.name) + ".dv").c_str());
    std::vector<short> sound;
    for (long i = 0; i < 12800; ++i) {
        for (int ch = 0; ch < c.channels; ++ch) {
            sound.push_back(static_cast<short>(std::lround(9000 * std::sin(2 * M_PI * (300 + 250 * ch) * i / 32000))));
        }
    }
    ASSERT_TRUE(WriteWav(wav, 32000, c.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound));
    const Output enc =
        RunTool(std::string("encode --quantization 12 ") + c.options + " " + wav + " " + base + " " + dv);
    ASSERT_EQ(enc.status, 0) << enc.text;
    EXPECT_NE(enc.text.find(c.message), std::string::npos) << enc.text;

    const auto before = ReadFile(base);
    const auto after = ReadFile(dv);
    ASSERT_EQ(before.size(), after.size());
    constexpr size_t frameBytes = 144000;
    for (size_t f = 0; f < after.size() / frameBytes; ++f) {
        const uint8_t* was = before.data() + f * frameBytes;
        const uint8_t* is = after.data() + f * frameBytes;
        for (int block = 0; block < 2; ++block) {
            const Holds holds = block == 0 ? c.first : c.second;
            for (int n = 0; n < 1280; ++n) {
                uint16_t a, b, wasA, wasB;
                oracle::GetGroup12(is, 1, block, n, &a, &b);
                oracle::GetGroup12(was, 1, block, n, &wasA, &wasB);
                const long at = static_cast<long>(f * 1280 + n) * c.channels;
                auto code = [&](int ch) { return oracle::Compress12(sound[at + ch]); };
                switch (holds) {
                    case Holds::Pair12: {
                        const int first = block == 0 ? c.firstChannel[0] : c.secondChannel;
                        ASSERT_EQ(a, code(first)) << "frame " << f << " block " << block << " group " << n;
                        ASSERT_EQ(b, code(first + 1)) << "frame " << f << " block " << block << " group " << n;
                        break;
                    }
                    case Holds::Mono12:
                        ASSERT_EQ(a, code(0)) << "frame " << f << " group " << n;
                        ASSERT_EQ(b, 0) << "frame " << f << " group " << n;
                        break;
                    case Holds::Silence12:
                        ASSERT_EQ(a | b, 0) << "frame " << f << " block " << block << " group " << n;
                        break;
                    case Holds::Unchanged:
                        ASSERT_EQ(a, wasA) << "frame " << f << " block " << block << " group " << n;
                        ASSERT_EQ(b, wasB) << "frame " << f << " block " << block << " group " << n;
                        break;
                }
            }
        }
        if (c.secondPackPc2 >= 0) {
            for (int s = 6; s < 12; ++s) {
                const size_t pack = 12000 * s + 480 + 1280 * (s % 2 == 0 ? 3 : 0) + 3;
                ASSERT_EQ(is[pack], 0x50) << "sequence " << s;
                ASSERT_EQ(is[pack + 2], c.secondPackPc2) << "sequence " << s;
                ASSERT_EQ(is[pack + 1], is[4320 + 3 + 1]) << "AF_SIZE differs from the first block's";
                ASSERT_EQ(is[pack + 1280], 0x51) << "sequence " << s;
            }
        }
        for (size_t i = 0; i < frameBytes; ++i) {
            const bool mayChange = oracle::IsAudioBlockByte(i) && (i % 12000 - 480) % 1280 >= 3;
            const bool secondBlockKept = c.second == Holds::Unchanged && c.secondPackPc2 < 0 && i >= 72000;
            const bool firstBlockKept = c.first == Holds::Unchanged && i < 72000;
            if (!mayChange || secondBlockKept || firstBlockKept) {
                ASSERT_EQ(is[i], was[i]) << "frame " << f << " byte " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ToolEncodeArrangement,
    testing::Values(
        ArrangementCase{"four_channels", "", 4, {0, 1}, Holds::Pair12, Holds::Pair12, 2, 0x30, "3/4 into the second"},
        ArrangementCase{"dub_second_pair",
                        "--pair 2",
                        2,
                        {-1, -1},
                        Holds::Unchanged,
                        Holds::Pair12,
                        0,
                        0x30,
                        "channels 3/4 into the second"},
        ArrangementCase{"dub_second_pair_of_four",
                        "--pair 2",
                        4,
                        {-1, -1},
                        Holds::Unchanged,
                        Holds::Pair12,
                        2,
                        0x30,
                        "channels 3/4 into the second"},
        ArrangementCase{
            "pair_silences_second", "", 2, {0, 1}, Holds::Pair12, Holds::Silence12, 0, 0x3F, "pair into the first"},
        ArrangementCase{"first_pair_of_four_keeps_second",
                        "--pair 1 --keep-second-block",
                        4,
                        {0, 1},
                        Holds::Pair12,
                        Holds::Unchanged,
                        0,
                        -1,
                        "pair into the first"},
        ArrangementCase{
            "mono_silences_second", "", 1, {0, -1}, Holds::Mono12, Holds::Silence12, 0, 0x3F, "mono into the first"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options that do not fit the sound or the stream: usage errors exit 2, a dub
// beside 16-bit audio exits 3; nothing is written.
TEST(ToolEncode, RefusesArrangementsThatDoNotFit) {
    const std::string wav = Scratch("fit.wav");
    ASSERT_TRUE(WriteWav(wav, 32000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tones(32000, 2, 1000)));
    const std::string out = Scratch("fit.dv");
    std::remove(out.c_str());
    struct Case {
        const char* options;
        int status;
        const char* message;
    } cases[] = {
        {"--pair 2", 2, "needs --quantization 12"},
        {"--quantization 12 --pair 3", 2, "--pair"},
        {"--quantization 12 --pair 2", 3, "only beside 12-bit 32 kHz"},
    };
    for (const auto& c : cases) {
        const Output o =
            RunTool(std::string("encode ") + c.options + " " + wav + " " + Sample("ntsc-48k-stereo.dv") + " " + out);
        EXPECT_EQ(o.status, c.status) << c.options << ": " << o.text;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << c.options << ": " << o.text;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.options;
    }
}

}  // namespace
