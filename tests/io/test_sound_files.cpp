// The sound files the stream layer writes, as other software reads them, and
// the loudness they carry: the
// WAV chunk layout (tag 1, JUNK then ds64 past 4 GB, bext version 2 with
// measured loudness, the data's MD5), the readers that must open every WAV,
// the in-place rewrite to fewer channels, and FLAC's comment fields, MD5 and
// size against ffmpeg's.
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "stream/analysis/loudness.h"
#include "stream/output/atomic_output.h"
#include "stream/output/flac_writer.h"
#include "stream/pipelines/tessivox_stream.h"
#include "support/loudness_reference.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tessivox::stream;

using testfiles::ReadAll;
using testfiles::Scratch;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint64_t U64(const std::vector<uint8_t>& b, size_t at) { return U32(b, at) | uint64_t{U32(b, at + 4)} << 32; }

struct Chunk {
    std::string id;
    size_t body;  // offset of its body
    uint32_t size;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& b) {
    std::vector<Chunk> chunks;
    for (size_t at = 12; at + 8 <= b.size();) {
        Chunk c{std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4),
                at + 8, U32(b, at + 4)};
        chunks.push_back(c);
        if (c.id == "data") break;
        at += 8 + c.size + (c.size & 1);
    }
    return chunks;
}

std::array<uint8_t, 16> Md5Of(const uint8_t* data, size_t size) {
    std::array<uint8_t, 16> d{};
    unsigned n = 0;
    EVP_Digest(data, size, d.data(), &n, EVP_md5(), nullptr);
    return d;
}

// A tone per channel at -12 dBFS, so every loudness value exists.
std::vector<int16_t> Tones(int channels, int rate, int64_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double f = 440.0 * (c + 1);
            pcm[static_cast<size_t>(i * channels + c)] =
                static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * f * static_cast<double>(i) / rate)));
        }
    }
    return pcm;
}

AudioFileRequest Request(const fs::path& path, int channels, int rate) {
    AudioFileRequest r;
    r.path = path.string();
    r.channels = channels;
    r.sampleRate = rate;
    r.bext.description = "tape 9";
    r.bext.originator = "tessivox";
    r.bext.originationDate = "2003-02-01";
    r.bext.originationTime = "10:11:12";
    r.bext.timeReference = 48000ull * 3600;
    r.bext.codingHistory = "A=PCM,F=48000,W=16,M=stereo,T=DV 625/50 16-bit tape\r\n";
    return r;
}

void WriteFile(const AudioFileRequest& r, const std::vector<int16_t>& pcm) {
    AudioFileWriter w(r, {});
    const int64_t frames = static_cast<int64_t>(pcm.size()) / r.channels;
    w.Write(pcm.data(), frames / 3);
    w.Write(pcm.data() + frames / 3 * r.channels, frames - frames / 3);
    w.Commit();
}

std::vector<int16_t> ReadSamples(const fs::path& path, int* channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<int16_t> pcm(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, pcm.data(), info.frames);
    sf_close(f);
    *channels = info.channels;
    return pcm;
}

struct Ran {
    int status;
    std::string out;
};

Ran Shell(const std::string& command) {
    Ran r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

bool Installed(const std::string& program) { return Shell("command -v " + program).status == 0; }

struct WavCase {
    const char* name;
    int channels;
    bool rf64;  // the RF64 form, reached by lowering the threshold
};

class WavLayout : public testing::TestWithParam<WavCase> {};

TEST_P(WavLayout, ChunksInBroadcastWaveOrder) {
    const auto c = GetParam();
    const fs::path dir = Scratch();
    AudioFileRequest r = Request(dir / "take.wav", c.channels, 48000);
    if (c.rf64) r.rf64Above = 1000;
    const auto pcm = Tones(c.channels, 48000, 48000 * 4);
    WriteFile(r, pcm);
    const auto b = ReadAll(r.path);
    const auto chunks = Chunks(b);
    ASSERT_EQ(chunks.size(), 5u);
    const std::vector<std::string> order = {c.rf64 ? "ds64" : "JUNK", "fmt ", "bext", "MD5 ", "data"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(chunks[i].id, order[i]);
    EXPECT_EQ(chunks[0].size, 28u);
    const uint64_t dataBytes = pcm.size() * 2;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), c.rf64 ? "RF64" : "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    if (c.rf64) {
        EXPECT_EQ(U32(b, 4), 0xFFFFFFFFu);
        EXPECT_EQ(chunks[4].size, 0xFFFFFFFFu);
        EXPECT_EQ(U64(b, chunks[0].body), b.size() - 8);
        EXPECT_EQ(U64(b, chunks[0].body + 8), dataBytes);
        EXPECT_EQ(U64(b, chunks[0].body + 16), pcm.size() / static_cast<size_t>(c.channels));
    } else {
        EXPECT_EQ(U32(b, 4), b.size() - 8);
        EXPECT_EQ(chunks[4].size, dataBytes);
    }
    EXPECT_EQ(chunks[4].body + dataBytes, b.size());

    const Chunk& fmt = chunks[1];
    EXPECT_EQ(fmt.size, c.channels <= 2 ? 16u : 40u);
    EXPECT_EQ(U16(b, fmt.body), c.channels <= 2 ? 1 : 0xFFFE);
    EXPECT_EQ(U16(b, fmt.body + 2), c.channels);
    EXPECT_EQ(U16(b, fmt.body + 14), 16);
    if (c.channels > 2) {
        EXPECT_EQ(U16(b, fmt.body + 16), 22);
        EXPECT_EQ(U32(b, fmt.body + 20), 0u) << "channel mask";
        EXPECT_EQ(U16(b, fmt.body + 24), 1) << "PCM subformat";
    }

    const size_t bext = chunks[2].body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[bext])), "tape 9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[bext + 256])), "tessivox");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[bext + 288]), 32).size(), 32u);
    EXPECT_EQ(U64(b, bext + 338), 48000ull * 3600);
    EXPECT_EQ(U16(b, bext + 346), 2) << "bext version";
    // Tones at -12 dBFS: integrated loudness near -15 LUFS (more with more
    // channels), the true peak near -12.3 dBTP, all measured.
    const auto integrated = static_cast<int16_t>(U16(b, bext + 412));
    const auto truePeak = static_cast<int16_t>(U16(b, bext + 416));
    EXPECT_GT(integrated, -2000);
    EXPECT_LT(integrated, -500);
    EXPECT_NEAR(truePeak, -1231, 15);
    for (size_t f = 412; f < 422; f += 2) EXPECT_NE(U16(b, bext + f), 0x7FFF) << "loudness field " << (f - 412) / 2;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[bext + 602])), r.bext.codingHistory);

    const auto md5 = Md5Of(&b[chunks[4].body], dataBytes);
    EXPECT_TRUE(std::equal(md5.begin(), md5.end(), b.begin() + static_cast<std::ptrdiff_t>(chunks[3].body)));
    int channels = 0;
    EXPECT_EQ(ReadSamples(r.path, &channels), pcm);
    EXPECT_EQ(channels, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Forms, WavLayout,
                         testing::Values(WavCase{"mono", 1, false}, WavCase{"stereo", 2, false},
                                         WavCase{"four", 4, false}, WavCase{"stereo_rf64", 2, true},
                                         WavCase{"four_rf64", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

Loudness Measure(int slices, const std::vector<int16_t>& pcm, int channels, int rate) {
    auto meters = LoudnessMeter::Full(channels, rate, slices);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    for (int64_t at = 0; at < frames; at += 7001) {
        for (auto& m : meters) m->Add(pcm.data() + at * channels, std::min<int64_t>(7001, frames - at));
    }
    return LoudnessMeter::Result(meters);
}

// Tones whose level changes every second, silent every 13th second; the
// loudest seconds, 9 and 10, straddle a boundary of the meters' 5-second
// slices.
std::vector<int16_t> Program(int channels, int rate, double seconds) {
    auto pcm = Tones(channels, rate, std::lround(rate * seconds));
    for (size_t i = 0; i < pcm.size(); ++i) {
        const int64_t second = static_cast<int64_t>(i / static_cast<size_t>(channels)) / rate;
        const double gain = second == 9 || second == 10 ? 3.5
                            : second % 13 == 12       ? 0.0
                                                      : 0.2 + 0.05 * static_cast<double>(second % 7);
        pcm[i] = static_cast<int16_t>(std::lround(pcm[i] * gain));
    }
    return pcm;
}

// Equal, or within what floating point gives a sum in another order: far below
// the hundredths bext keeps.
void ExpectSameLoudness(const Loudness& got, const Loudness& want, const std::string& what,
                        double tolerance = 1e-9) {
    EXPECT_EQ(got.truePeak, want.truePeak) << what;
    const std::pair<double, double> summed[] = {{got.integrated, want.integrated},
                                                {got.range, want.range},
                                                {got.maxMomentary, want.maxMomentary},
                                                {got.maxShortTerm, want.maxShortTerm}};
    for (const auto& [g, w] : summed) {
        if (std::isfinite(w)) {
            EXPECT_NEAR(g, w, tolerance) << what;
        } else {
            EXPECT_EQ(g, w) << what;
        }
    }
}

struct MeterCase {
    const char* name;
    int channels, rate;
    double seconds;
    bool silent;
    // At a rate whose 100 ms block is a frame longer than libebur128's 100 ms
    // window, each block's energy leaves out one frame.
    double tolerance = 1e-9;
};

void PrintTo(const MeterCase& c, std::ostream* os) { *os << c.name; }

class LoudnessMeters : public testing::TestWithParam<MeterCase> {};

// The meters, each K-filtering and measuring the true peak of its own slices,
// give together what one libebur128 state gives over the whole stream, for
// any number of slices.
TEST_P(LoudnessMeters, GiveOneStatesValues) {
    const MeterCase& c = GetParam();
    const auto pcm = c.silent ? std::vector<int16_t>(static_cast<size_t>(std::lround(c.rate * c.seconds) * c.channels))
                              : Program(c.channels, c.rate, c.seconds);
    const Loudness want = ReferenceLoudness(pcm, c.channels, c.rate);
    for (int slices : {1, 3, 6}) {
        ExpectSameLoudness(Measure(slices, pcm, c.channels, c.rate), want, std::to_string(slices) + " slices",
                           c.tolerance);
    }
    if (c.silent) {
        EXPECT_EQ(want.integrated, -INFINITY);
        EXPECT_EQ(want.truePeak, -INFINITY);
        EXPECT_EQ(want.maxShortTerm, -INFINITY);
    } else if (c.seconds < 0.4) {
        EXPECT_EQ(want.integrated, -INFINITY) << "shorter than one gating block";
        EXPECT_TRUE(std::isfinite(want.maxMomentary));
    } else {
        EXPECT_TRUE(std::isfinite(want.integrated));
        EXPECT_TRUE(std::isfinite(want.truePeak));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, LoudnessMeters,
                         testing::Values(MeterCase{"stereo_48k_45s", 2, 48000, 45, false},
                                         MeterCase{"mono_32k_12s", 1, 32000, 12.34, false},
                                         MeterCase{"four_32k_21s", 4, 32000, 21, false},
                                         MeterCase{"stereo_44k1_5s", 2, 44100, 5.05, false},
                                         MeterCase{"stereo_32k_160ms", 2, 32000, 0.16, false},
                                         MeterCase{"silence_5s", 2, 48000, 5, true},
                                         MeterCase{"mono_11025_25s", 1, 11025, 25, false, 0.005}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavFiles, OriginatorReferenceIsUniquePerFile) {
    const fs::path dir = Scratch();
    const auto pcm = Tones(2, 48000, 4800);
    std::vector<std::string> refs;
    for (const char* name : {"a.wav", "b.wav"}) {
        WriteFile(Request(dir / name, 2, 48000), pcm);
        const auto b = ReadAll(dir / name);
        refs.emplace_back(reinterpret_cast<const char*>(&b[Chunks(b)[2].body + 288]), 32);
    }
    EXPECT_NE(refs[0], refs[1]);
    EXPECT_EQ(refs[0].find('\0'), std::string::npos);
}

// Four channels whose second pair is dropped at the end: the same file,
// rewritten in place as the first pair, with its digest and loudness anew.
TEST(WavFiles, KeepChannelsRewritesInPlace) {
    const fs::path dir = Scratch();
    const auto pcm = Tones(4, 32000, 32000 * 3);
    AudioFileRequest r = Request(dir / "pair.wav", 4, 32000);
    {
        AudioFileWriter w(r, {});
        ASSERT_TRUE(w.CanKeepChannels());
        w.Write(pcm.data(), 32000 * 3);
        w.KeepChannels(2);
        w.Commit();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    std::vector<int16_t> pair;
    for (size_t i = 0; i < pcm.size(); i += 4) pair.insert(pair.end(), {pcm[i], pcm[i + 1]});
    int channels = 0;
    EXPECT_EQ(ReadSamples(r.path, &channels), pair);
    EXPECT_EQ(channels, 2);
    const auto b = ReadAll(r.path);
    const auto chunks = Chunks(b);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(U16(b, chunks[1].body), 1);
    EXPECT_EQ(chunks[4].body + pair.size() * 2, b.size());
    const auto md5 = Md5Of(&b[chunks[4].body], pair.size() * 2);
    EXPECT_TRUE(std::equal(md5.begin(), md5.end(), b.begin() + static_cast<std::ptrdiff_t>(chunks[3].body)));
    EXPECT_NEAR(static_cast<int16_t>(U16(b, chunks[2].body + 416)), -1231, 15);
}

// Every WAV form the tool writes opens in the readers that are installed.
TEST(WavFiles, OtherReadersOpenEveryForm) {
    const fs::path dir = Scratch();
    struct Form {
        const char* name;
        int channels;
        bool rf64, pipe;
    } forms[] = {{"mono.wav", 1, false, false},   {"stereo.wav", 2, false, false}, {"four.wav", 4, false, false},
                 {"rf64.wav", 2, true, false},    {"piped.wav", 2, false, true}};
    const bool python = fs::exists("/usr/bin/python3");
    const bool pythonExtensible =
        python && Shell("/usr/bin/python3 -c 'import sys; sys.exit(sys.version_info < (3, 12))'").status == 0;
    const bool ffprobe = Installed("ffprobe"), sox = Installed("sox"), mediainfo = Installed("mediainfo");
    for (const auto& f : forms) {
        const fs::path path = dir / f.name;
        AudioFileRequest r = Request(f.pipe ? fs::path("-") : path, f.channels, 48000);
        if (f.rf64) r.rf64Above = 1000;
        const auto pcm = Tones(f.channels, 48000, 48000 * 2);
        if (f.pipe) {
            // A FIFO, read on a thread: a stream that cannot be rewritten, as standard output to a pipe is.
            const fs::path fifo = dir / "fifo.wav";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            r.path = fifo.string();
            std::thread reader([&] {
                const auto bytes = ReadAll(fifo);
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
            });
            try {
                WriteFile(r, pcm);
            } catch (const StreamError& e) {
                ADD_FAILURE() << e.what();
            }
            reader.join();
            fs::remove(fifo);
            const auto b = ReadAll(path);
            ASSERT_GT(b.size(), 100u);
            EXPECT_EQ(U32(b, 4), 0xFFFFFFFFu);
            const auto chunks = Chunks(b);
            ASSERT_EQ(chunks.size(), 3u);
            EXPECT_EQ(chunks[1].id, "bext");
            EXPECT_EQ(U16(b, chunks[1].body + 346), 1) << "bext version";
        } else {
            WriteFile(r, pcm);
        }
        const std::string p = path.string();
        // Python's wave reads neither WAVE_FORMAT_EXTENSIBLE before 3.12 nor RF64.
        if (python && (f.channels <= 2 || pythonExtensible) && !f.rf64) {
            const Ran run = Shell("/usr/bin/python3 -c \"import wave; w = wave.open('" + p +
                                  "'); print(w.getnchannels(), w.getframerate(), len(w.readframes(1 << 30)))\"");
            EXPECT_EQ(run.status, 0) << f.name << ": " << run.out;
            EXPECT_EQ(run.out, std::to_string(f.channels) + " 48000 " + std::to_string(pcm.size() * 2) + "\n")
                << f.name;
        }
        int channels = 0;
        EXPECT_EQ(ReadSamples(path, &channels), pcm) << f.name;
        if (ffprobe) {
            const Ran run = Shell("ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 " + p);
            EXPECT_EQ(run.out, "pcm_s16le," + std::to_string(f.channels) + "\n") << f.name;
        }
        if (sox) {
            const Ran run = Shell("sox " + p + " -n stat");
            EXPECT_EQ(run.status, 0) << f.name << ": " << run.out;
            const size_t at = run.out.find("Samples read:");
            ASSERT_NE(at, std::string::npos) << f.name << ": " << run.out;
            EXPECT_EQ(std::stoul(run.out.substr(at + 13)), pcm.size()) << f.name;
        }
        if (mediainfo) {
            const Ran run = Shell("mediainfo " + p);
            EXPECT_NE(run.out.find("48.0 kHz"), std::string::npos) << f.name << ": " << run.out;
            if (!f.pipe) {
                EXPECT_NE(run.out.find("MaxTruePeakLevel"), std::string::npos) << f.name << ": " << run.out;
                EXPECT_NE(run.out.find("LoudnessValue"), std::string::npos) << f.name;
                EXPECT_EQ(run.out.find("LoudnessValue                            : 0.00"), std::string::npos) << f.name;
            }
        }
    }
}

std::map<std::string, std::string> FlacFields(const std::string& path) {
    std::map<std::string, std::string> fields;
    FLAC__StreamMetadata* tags = nullptr;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags)) return fields;
    const auto& vc = tags->data.vorbis_comment;
    for (uint32_t i = 0; i < vc.num_comments; ++i) {
        const std::string entry(reinterpret_cast<const char*>(vc.comments[i].entry), vc.comments[i].length);
        const size_t eq = entry.find('=');
        fields[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FLAC__metadata_object_delete(tags);
    return fields;
}

TEST(FlacFiles, FieldsOfTheirOwnAndTheAudioMd5) {
    const fs::path dir = Scratch();
    AudioFileRequest r = Request(dir / "take.flac", 2, 48000);
    r.tags = {{"TIMECODE", "01:00:00:00"}, {"SOURCE", "tape9.dv"}, {"ENCODER", "tessivox"}};
    const auto pcm = Tones(2, 48000, 48000 * 3);
    WriteFile(r, pcm);
    const auto fields = FlacFields(r.path);
    EXPECT_EQ(fields.at("TIMECODE"), "01:00:00:00");
    EXPECT_EQ(fields.at("SOURCE"), "tape9.dv");
    EXPECT_EQ(fields.at("ENCODER"), "tessivox");
    // Two tones at -12 dBFS: about -15 LUFS, so a gain of about -8 dB to -23 LUFS, in 1/256 dB.
    const int gain = std::stoi(fields.at("R128_TRACK_GAIN"));
    EXPECT_LT(gain, -4 * 256);
    EXPECT_GT(gain, -12 * 256);
    FLAC__StreamMetadata info;
    ASSERT_TRUE(FLAC__metadata_get_streaminfo(r.path.c_str(), &info));
    EXPECT_EQ(info.data.stream_info.total_samples, pcm.size() / 2);
    const auto md5 = Md5Of(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
    EXPECT_TRUE(std::equal(md5.begin(), md5.end(), info.data.stream_info.md5sum));
    int channels = 0;
    EXPECT_EQ(ReadSamples(r.path, &channels), pcm);
}

std::string Hundredths(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::round(v * 100) / 100 + 0.0);
    return text;
}

// Every kind of sound file is measured as one libebur128 state measures its
// audio, and carries the values where it has fields for them: bext version 2
// in hundredths, FLAC as LOUDNESS_* fields beside R128_TRACK_GAIN. WAV written
// in place (a device, as standard output is) has bext version 1 and no field.
TEST(SoundFiles, EveryKindMeasuredAndCarriesItsLoudness) {
    const fs::path dir = Scratch();
    const auto pcm = Program(2, 48000, 12);
    const Loudness want = ReferenceLoudness(pcm, 2, 48000);
    ASSERT_TRUE(std::isfinite(want.integrated));
    for (const std::string name : {"take.wav", "take.flac", "take.aiff", "take.w64", "/dev/null"}) {
        AudioFileRequest r = Request(name[0] == '/' ? fs::path(name) : dir / name, 2, 48000);
        Loudness got{};
        {
            AudioFileWriter w(r, {});
            w.Write(pcm.data(), static_cast<int64_t>(pcm.size()) / 2);
            w.Commit();
            got = w.Measured();
        }
        ExpectSameLoudness(got, want, name);
        const std::string ext = fs::path(name).extension().string();
        const double values[] = {want.integrated, want.range, want.truePeak, want.maxMomentary, want.maxShortTerm};
        if (ext == ".wav") {
            const auto b = ReadAll(r.path);
            const size_t bext = Chunks(b)[2].body;
            for (size_t k = 0; k < 5; ++k) {
                EXPECT_EQ(static_cast<int16_t>(U16(b, bext + 412 + 2 * k)), std::lround(values[k] * 100))
                    << "field " << k;
            }
        } else if (ext == ".flac") {
            const auto fields = FlacFields(r.path);
            const char* keys[] = {"LOUDNESS_INTEGRATED", "LOUDNESS_RANGE", "LOUDNESS_TRUE_PEAK",
                                  "LOUDNESS_MAX_MOMENTARY", "LOUDNESS_MAX_SHORT_TERM"};
            for (size_t k = 0; k < 5; ++k) EXPECT_EQ(fields.at(keys[k]), Hundredths(values[k])) << keys[k];
            EXPECT_EQ(fields.at("R128_TRACK_GAIN"), std::to_string(std::lround((-23.0 - want.integrated) * 256)));
        }
    }
    // Silence: FLAC leaves out every value but the gain.
    const std::vector<int16_t> silence(48000 * 2 * 2);
    AudioFileRequest r = Request(dir / "silence.flac", 2, 48000);
    WriteFile(r, silence);
    const auto fields = FlacFields(r.path);
    EXPECT_EQ(fields.at("R128_TRACK_GAIN"), "0");
    for (const auto& [key, value] : fields) EXPECT_NE(key.rfind("LOUDNESS_", 0), 0u) << key << "=" << value;
}

struct Decoded {
    std::vector<int16_t> pcm;
    uint64_t lastStart = 0;  // the first sample of the last frame
    bool ok = true;
};

FLAC__StreamDecoderWriteStatus DecodedFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* user) {
    auto& d = *static_cast<Decoded*>(user);
    // libFLAC gives the position in samples, from the frame number times the block size.
    d.lastStart = frame->header.number.sample_number;
    for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
        for (uint32_t c = 0; c < frame->header.channels; ++c) d.pcm.push_back(static_cast<int16_t>(buffer[c][i]));
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void DecodeError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
    static_cast<Decoded*>(user)->ok = false;
}

// The whole file through libFLAC with its STREAMINFO MD5 checked; false where
// it cannot be decoded or the MD5 does not match.
bool DecodeFlac(const std::string& path, Decoded& d) {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder) return false;
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), DecodedFrame, nullptr, DecodeError, &d) ==
                  FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = FLAC__stream_decoder_finish(decoder) && ok;
    FLAC__stream_decoder_delete(decoder);
    return ok;
}

// Chunks encoded on several threads join into one stream that libFLAC's
// decoder takes with every frame CRC, every frame number in order (past the
// lengths at which the coded number takes more bytes) and the MD5 checked.
TEST(FlacFiles, ChunksJoinIntoOneCheckedStream) {
    const fs::path dir = Scratch();
    const int64_t frames = int64_t{4096} * 2100 + 1234;
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    uint32_t x = 12345;
    for (auto& v : pcm) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<int16_t>((x >> 16) & 0x0FFF);
    }
    const AudioFileRequest r = Request(dir / "long.flac", 1, 32000);
    WriteFile(r, pcm);
    Decoded d;
    EXPECT_TRUE(DecodeFlac(r.path, d)) << "cannot be decoded or its MD5 does not match";
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.lastStart, 4096u * 2100);
    EXPECT_TRUE(d.pcm == pcm);
}

// The chunks are cut whatever the thread count, so the file is the same bytes
// from one encoding thread as from many, written in pieces of any size.
TEST(FlacFiles, SameBytesOnAnyThreadCount) {
    const fs::path dir = Scratch();
    const int64_t frames = int64_t{4096} * 32 * 5 + 777;
    const auto pcm = Tones(2, 48000, frames);
    std::string first;
    for (const int threads : {1, 3, 16}) {
        const std::string path = (dir / ("t" + std::to_string(threads) + ".flac")).string();
        {
            AtomicOutput out(path, {});
            FlacWriter w(out, 2, 48000, {{"SOURCE", "tape9.dv"}}, threads);
            for (int64_t at = 0, step = 1000 * threads + 1; at < frames; at += step) {
                w.Write(pcm.data() + at * 2, std::min(step, frames - at));
            }
            w.Finish({{"R128_TRACK_GAIN", "0"}});
            out.Commit();
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first) << threads << " threads";
    }
    Decoded d;
    EXPECT_TRUE(DecodeFlac((dir / "t16.flac").string(), d)) << "cannot be decoded or its MD5 does not match";
    EXPECT_TRUE(d.pcm == pcm);
}

// Noise on the right channel, copied to the left in every fourth FLAC block
// and silence there in the others, and silence on the second pair: coded as a
// stereo pair with the mode guessed from earlier blocks, the pair would
// outgrow the 4-channel frames it replaces.
std::vector<int16_t> PairTurningFromOneSoundToTwo(int64_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames * 4));
    uint32_t x = 987654321;
    for (int64_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const auto right = static_cast<int16_t>(x >> 16);
        pcm[static_cast<size_t>(i * 4)] = i / 4096 % 4 == 0 ? right : 0;
        pcm[static_cast<size_t>(i * 4 + 1)] = right;
    }
    return pcm;
}

// Four channels whose second pair is dropped at the end, over several encoded
// chunks: one file, rewritten in place as the first pair, that libFLAC's
// decoder takes with every CRC and the new MD5 checked, its fields replaced
// and its loudness measured on the pair.
TEST(FlacFiles, KeepChannelsRewritesInPlace) {
    const fs::path dir = Scratch();
    const int64_t frames = int64_t{32000} * 30 + 777;
    for (const auto& [name, pcm] : {std::pair{"tones", Tones(4, 32000, frames)},
                                    std::pair{"noise", PairTurningFromOneSoundToTwo(frames)}}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        AudioFileRequest r = Request(dir / "pair.flac", 4, 32000);
        r.tags = {{"SOURCE", "tape9.dv"}, {"CODING_HISTORY", "M=4-channel"}};
        // What a file of the four channels alone takes: the rewritten one takes no more.
        {
            AudioFileRequest four = r;
            four.path = (dir / "four.flac").string();
            WriteFile(four, pcm);
        }
        {
            AudioFileWriter w(r, {});
            ASSERT_TRUE(w.CanKeepChannels());
            w.Write(pcm.data(), frames / 2);
            w.Write(pcm.data() + frames / 2 * 4, frames - frames / 2);
            w.KeepChannels(2, {{"CODING_HISTORY", "M=stereo"}});
            w.Commit();
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
        EXPECT_LE(fs::file_size(r.path), fs::file_size(dir / "four.flac"));
        std::vector<int16_t> pair;
        for (size_t i = 0; i < pcm.size(); i += 4) pair.insert(pair.end(), {pcm[i], pcm[i + 1]});
        Decoded d;
        EXPECT_TRUE(DecodeFlac(r.path, d)) << "cannot be decoded or its MD5 does not match";
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(d.pcm == pair);
        FLAC__StreamMetadata info;
        ASSERT_TRUE(FLAC__metadata_get_streaminfo(r.path.c_str(), &info));
        EXPECT_EQ(info.data.stream_info.channels, 2u);
        EXPECT_EQ(info.data.stream_info.total_samples, static_cast<uint64_t>(frames));
        const auto fields = FlacFields(r.path);
        EXPECT_EQ(fields.at("SOURCE"), "tape9.dv");
        EXPECT_EQ(fields.at("CODING_HISTORY"), "M=stereo");
        // The loudness is the one a file of the pair alone gets.
        WriteFile(Request(dir / "ref.flac", 2, 32000), pair);
        const auto ref = FlacFields((dir / "ref.flac").string());
        for (const char* key : {"R128_TRACK_GAIN", "LOUDNESS_INTEGRATED", "LOUDNESS_RANGE", "LOUDNESS_TRUE_PEAK",
                                "LOUDNESS_MAX_MOMENTARY", "LOUDNESS_MAX_SHORT_TERM"}) {
            ASSERT_TRUE(ref.count(key)) << key;
            EXPECT_EQ(fields.count(key) ? fields.at(key) : "absent", ref.at(key)) << key;
        }
    }
}

// The shipped samples (pure tones, where the encoder settings matter most)
// decoded to FLAC are no larger than ffmpeg's FLAC of the same audio at its
// default level.
TEST(FlacFiles, NoLargerThanFfmpegs) {
    if (!Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path dir = Scratch();
    for (const char* sample : {"ntsc-48k-stereo.dv", "pal-32k-stereo.dv", "tape-damaged.dv"}) {
        DecodeOptions o;
        o.input = std::string(TESSIVOX_SAMPLES) + "/" + sample;
        for (const char* ext : {".wav", ".flac"}) {
            o.output = (dir / (std::string(sample) + ext)).string();
            const DecodeResult result = RunDecode(o);
            if (std::string(ext) == ".flac") continue;
            for (const auto& s : result.segments) {
                const fs::path theirs = dir / ("ffmpeg-" + fs::path(s.file).replace_extension(".flac").filename().string());
                ASSERT_EQ(Shell("ffmpeg -loglevel error -y -i " + s.file + " " + theirs.string()).status, 0);
            }
        }
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(sample, 0) != 0 || e.path().extension() != ".flac") continue;
            const fs::path theirs = dir / ("ffmpeg-" + name);
            ASSERT_TRUE(fs::exists(theirs)) << theirs;
            EXPECT_LE(fs::file_size(e.path()), fs::file_size(theirs)) << name;
        }
    }
}

}  // namespace
