// tessivox info and decode as a user runs them, on the defects they had: frames
// refused by the library, a stray byte, a cut last frame, a zeroed (lost) frame or
// inserted bytes, misleading messages, the output format, options parsing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "dv_fixture.h"
#include "stream_run.h"
#include "tool/run_tool.h"

namespace {

using namespace fixture;

using tooltest::Output;
using tooltest::RunTool;

std::vector<uint8_t> Pal() { return Concat(SampleFrames(1)); }
std::vector<uint8_t> Ntsc() { return Concat(SampleFrames(0)); }

struct DefectCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    int status;
    int64_t sampleFrames;
    std::vector<std::string> statuses;  // the report's frame_list, in order
};

void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

class Defects : public testing::TestWithParam<DefectCase> {};

TEST_P(Defects, EveryWholeFrameKeepsItsAudio) {
    const auto& c = GetParam();
    const std::string dv = Scratch(std::string("tool_") + c.name + ".dv");
    const std::string wav = Scratch(std::string("tool_") + c.name + ".wav");
    const std::string json = Scratch(std::string("tool_") + c.name + ".json");
    WriteFile(dv, c.make());
    std::filesystem::remove(wav);
    const Output out = RunTool("decode " + dv + " " + wav + " --report " + json);
    EXPECT_EQ(out.status, c.status) << out.text;
    EXPECT_EQ(ReadSound(wav).Frames(), c.sampleFrames) << out.text;
    std::ifstream in(json);
    const auto report = nlohmann::json::parse(in);
    std::vector<std::string> statuses;
    for (const auto& f : report["frame_list"]) statuses.push_back(f["status"]);
    EXPECT_EQ(statuses, c.statuses);
}

std::vector<std::string> Ok(int n) { return std::vector<std::string>(static_cast<size_t>(n), "ok"); }
template <class... T>
std::vector<std::string> Seq(T... parts) {
    std::vector<std::string> out;
    for (const auto& p : {parts...}) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Regressions, Defects,
    testing::Values(DefectCase{"status2_first_sequence_packs_lost",
                               [] {
                                   auto f = SampleFrames(1);
                                   for (int i : {3, 4, 5}) LosePacks(f[i], [](int s) { return s == 0; });
                                   return Concat(f);
                               },
                               1, 12800, Seq(Ok(3), std::vector<std::string>(3, "recovered"), Ok(4))},
                    DefectCase{"status5_control_pack_not_normal_speed",
                               [] {
                                   auto f = SampleFrames(1);
                                   for (int s = 0; s < 12; ++s) f[2][SourcePackOffset(s) + 1280 + 6] = 0x20;
                                   return Concat(f);
                               },
                               0, 12800, Ok(10)},
                    DefectCase{"three_frames_without_any_pack",
                               [] {
                                   auto f = SampleFrames(1);
                                   for (int i : {3, 4, 5}) LoseAllPacks(f[i]);
                                   return Concat(f);
                               },
                               1, 12800, Seq(Ok(3), std::vector<std::string>(3, "borrowed"), Ok(4))},
                    DefectCase{"stray_byte_at_end",
                               [] {
                                   auto b = Pal();
                                   b.push_back(0x00);
                                   return b;
                               },
                               1, 12800, Seq(Ok(10), std::vector<std::string>{"junk"})},
                    DefectCase{"truncated_last_frame",
                               [] {
                                   auto b = Pal();
                                   b.resize(b.size() - 1000);
                                   return b;
                               },
                               // the cut frame keeps its unit of audio; the torn half block is junk
                               1, 12800, Seq(Ok(10), std::vector<std::string>{"junk"})},
                    DefectCase{"zeroed_625_frame",
                               [] {
                                   auto f = SampleFrames(1);
                                   std::fill(f[4].begin(), f[4].end(), 0);
                                   return Concat(f);
                               },
                               1, 12800, Seq(Ok(4), std::vector<std::string>{"lost"}, Ok(5))},
                    DefectCase{"inserted_1000_bytes",
                               [] {
                                   auto b = Pal();
                                   b.insert(b.begin() + 3 * 144000, 1000, 0x3C);
                                   return b;
                               },
                               1, 12800, Seq(Ok(3), std::vector<std::string>{"junk"}, Ok(7))},
                    DefectCase{"labelled_625_but_525_frames",
                               [] {
                                   auto b = Ntsc();
                                   for (size_t at = 0; at < b.size(); at += 120000) b[at + 3] |= 0x80;
                                   return b;
                               },
                               0, 17616, Ok(11)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolMessages, SayWhatIsWrong) {
    const std::string dir = Scratch("a_directory.dv");
    std::filesystem::create_directories(dir);
    const std::string random = Scratch("random.dv");
    std::vector<uint8_t> noise(300000);
    uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    WriteFile(random, noise);
    const std::string fakeAvi = Scratch("fake.avi");
    const char fake[] = "RIFF\x10\0\0\0AVI LIST not really";
    WriteFile(fakeAvi, std::vector<uint8_t>(fake, fake + sizeof fake));
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"info " + dir, 3, "is a directory"},
        {"decode " + random + " " + Scratch("random.wav"), 3, "holds no DV frame"},
        {"info /nonexistent/tape.dv", 3, "cannot open"},
        {"info " + fakeAvi, 3, "as AVI: "},
        {"info " + fakeAvi, 3, "scanned as raw DV, it holds no DV frame"},
        {"decode " + std::string(TESSIVOX_SAMPLES) + "/pal-32k-stereo.dv " + Scratch("x.mp3"), 2,
         "unknown sound file type"},
    };
    for (const auto& c : cases) {
        const Output out = RunTool(c.args);
        EXPECT_EQ(out.status, c.status) << c.args << ": " << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.args << ": " << out.text;
        EXPECT_EQ(out.text.find("status 2"), std::string::npos) << out.text;
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("random.wav")));
}

TEST(ToolOutputs, FormatFollowsTheExtension) {
    const std::string pal = std::string(TESSIVOX_SAMPLES) + "/pal-32k-stereo.dv";
    struct Case {
        const char* ext;
        std::string magic;
    } cases[] = {{".wav", "RIFF"}, {".flac", "fLaC"}, {".aiff", "FORM"}, {".w64", "riff"}};
    for (const auto& c : cases) {
        const std::string out = Scratch(std::string("format") + c.ext);
        const Output r = RunTool("decode --quiet " + pal + " " + out);
        ASSERT_EQ(r.status, 0) << c.ext << ": " << r.text;
        const auto bytes = ReadFile(out);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic) << c.ext;
        EXPECT_EQ(ReadSound(out).Frames(), 12800) << c.ext;
    }
}

TEST(ToolOutputs, SegmentsGoToNumberedFiles) {
    const std::string dv = Scratch("tool_segments.dv");
    Audio a32, a48;
    a32.smp = 2;
    a48.smp = 0;
    auto f = ToneFrames(1, a32, 3);
    for (auto& g : ToneFrames(1, a48, 2)) f.push_back(g);
    WriteFile(dv, Concat(f));
    const std::string out = Scratch("tool_segments.flac");
    const Output r = RunTool("decode " + dv + " " + out);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(ReadSound(Scratch("tool_segments-001.flac")).rate, 32000);
    EXPECT_EQ(ReadSound(Scratch("tool_segments-002.flac")).rate, 48000);
    const std::string one = Scratch("tool_resampled.wav");
    const Output rs = RunTool("decode --resample 48000 " + dv + " " + one);
    EXPECT_EQ(rs.status, 0) << rs.text;
    const Sound s = ReadSound(one);
    EXPECT_EQ(s.rate, 48000);
    EXPECT_NEAR(static_cast<double>(s.Frames()), 5 * 1920.0, 1920.0 * 0.05);
}

TEST(ToolOptions, ParsedByNameInAnyPosition) {
    const std::string pal = std::string(TESSIVOX_SAMPLES) + "/pal-32k-stereo.dv";
    const std::string wav = Scratch("options.wav");
    struct Case {
        std::string args;
        int status;
        const char* text;
    } cases[] = {
        {"decode --errors=zero " + pal + " " + wav, 0, ""},
        {"decode " + pal + " " + wav + " --errors zero -j 2 --quiet", 0, ""},
        {"decode " + pal + " " + wav + " --errors=bogus", 2, "bogus"},
        {"decode " + pal, 2, "output"},
        {"info --json " + pal + " -j 3", 0, "\"frame_list\""},
        {"--version", 0, "tessivox 0.1.0"},
        {"--help", 0, "decode"},
        {"decode --help", 0, "--resample"},
        {"info --help", 0, "--json"},
        {"info --frobnicate " + pal, 2, "frobnicate"},
        {"", 2, ""},
    };
    for (const auto& c : cases) {
        const Output out = RunTool(c.args);
        EXPECT_EQ(out.status, c.status) << c.args << ": " << out.text;
        EXPECT_NE(out.text.find(c.text), std::string::npos) << c.args << ": " << out.text;
    }
}

// The exit codes of the tryout's fixes: nothing written is 3, a name the tool cannot
// write is a usage error, --no-clobber leaves an existing output as it was.
TEST(ToolExitCodes, NothingWrittenUsageAndNoClobber) {
    const std::string pal = std::string(TESSIVOX_SAMPLES) + "/pal-32k-stereo.dv";
    auto packless = SampleFrames(1);
    for (auto& f : packless) LoseAllPacks(f);
    const std::string noAudio = Scratch("exit_no_audio.dv");
    WriteFile(noAudio, Concat(packless));
    const std::string existing = Scratch("exit_existing.wav"), report = Scratch("exit_existing.json");
    WriteFile(existing, {'k', 'e', 'e', 'p'});
    WriteFile(report, {'k', 'e', 'e', 'p'});
    const std::string fresh = Scratch("exit_fresh.wav");
    const std::string tape = std::string(TESSIVOX_SAMPLES) + "/tape-damaged.dv";
    const std::string secondSegment = Scratch("exit_segments-002.wav");
    std::filesystem::remove(Scratch("exit_segments.wav"));
    std::filesystem::remove(Scratch("exit_segments-001.wav"));
    WriteFile(secondSegment, {'k', 'e', 'e', 'p'});
    struct Case {
        std::string args;
        int status;
        const char* message;
        std::string untouched;  // a file that must still be what it was, or ""
    } cases[] = {
        {"decode " + noAudio + " " + Scratch("exit_no_audio.wav"), 3, "no audio written", ""},
        {"decode " + pal + " " + Scratch("exit.mp3"), 2, "unknown sound file type", ""},
        {"decode " + pal + " " + Scratch("exit.wav") + " --report " + Scratch("exit.txt"), 2, ".json or .csv", ""},
        {"info " + pal + " --report " + Scratch("exit.xml"), 2, ".json or .csv", ""},
        {"decode --no-clobber " + pal + " " + existing, 3, "exists", existing},
        {"decode --no-clobber " + pal + " " + fresh + " --report " + report, 3, "exists", report},
        {"info --no-clobber " + pal + " --report " + report, 3, "exists", report},
        {"decode --no-clobber " + tape + " " + Scratch("exit_segments.wav"), 3, "exists", secondSegment},
        {"decode --no-clobber " + pal + " " + fresh + " --manifest " + report, 3, "exists", report},
        {"decode " + pal + " " + fresh + " --report " + Scratch("exit_m.json") + " --manifest " + Scratch("exit_m.json"),
         3, "named as another output", ""},
        {"info --input-hash sha1 " + pal, 2, "--input-hash", ""},
        {"decode " + pal + " " + existing, 0, "", ""},
        {"info --errors zero " + pal, 2, "--errors", ""},
    };
    for (const auto& c : cases) {
        const Output out = RunTool(c.args);
        EXPECT_EQ(out.status, c.status) << c.args << ": " << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.args << ": " << out.text;
        if (!c.untouched.empty()) EXPECT_EQ(ReadFile(c.untouched), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch("exit_no_audio.wav")));
    EXPECT_FALSE(std::filesystem::exists(Scratch("exit.mp3")));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(std::filesystem::exists(Scratch("exit_segments.wav")));
    EXPECT_FALSE(std::filesystem::exists(Scratch("exit_segments-001.wav")));
    EXPECT_EQ(ReadSound(existing).Frames(), 12800);
}

// Frames a capture skipped: the audio follows the file, or with --fill-gaps the tape's timeline.
TEST(ToolOptions, FillGapsFollowsTheTimecode) {
    auto f = SampleFrames(1);
    f.erase(f.begin() + 3, f.begin() + 5);
    const std::string dv = Scratch("tool_skipped.dv"), wav = Scratch("tool_skipped.wav");
    WriteFile(dv, Concat(f));
    struct Case {
        const char* option;
        int64_t sampleFrames;
        const char* line;
    } cases[] = {
        {"", 8 * 1280, "frame 3: timecode gap 00:00:00:02 -> 00:00:00:05, 2 frames missing"},
        {"--fill-gaps", 10 * 1280, "2 frames missing (2 frames filled with silence)"},
    };
    for (const auto& c : cases) {
        const Output out = RunTool("decode " + std::string(c.option) + " " + dv + " " + wav);
        EXPECT_EQ(out.status, 1) << c.option << ": " << out.text;
        EXPECT_NE(out.text.find(c.line), std::string::npos) << c.option << ": " << out.text;
        EXPECT_EQ(ReadSound(wav).Frames(), c.sampleFrames) << c.option;
    }
}

// Each command's help lists what it takes; the help ends with the exit codes and an example.
TEST(ToolHelp, OptionsOfTheCommandExitCodesAndAnExample) {
    struct Case {
        const char* args;
        std::vector<const char*> has, hasNot;
    } cases[] = {
        {"info --help", {"--json", "--report", "--fill-gaps", "--no-clobber"}, {"--errors", "--resample", "--de-emphasis"}},
        {"decode --help", {"--errors", "--resample", "--fill-gaps", "--no-clobber"}, {"--json"}},
        {"--help", {"decode", "info", "encode"}, {}},
    };
    for (const auto& c : cases) {
        const Output out = RunTool(c.args);
        EXPECT_EQ(out.status, 0) << c.args;
        for (const char* s : c.has) EXPECT_NE(out.text.find(s), std::string::npos) << c.args << " lacks " << s;
        for (const char* s : c.hasNot) EXPECT_EQ(out.text.find(s), std::string::npos) << c.args << " has " << s;
        const auto exits = out.text.rfind("Exit status: 0");
        const auto example = out.text.rfind("Example: tessivox decode");
        ASSERT_NE(exits, std::string::npos) << c.args;
        ASSERT_NE(example, std::string::npos) << c.args;
        EXPECT_LT(exits, example);
        EXPECT_EQ(out.text.find_first_not_of(" \n", out.text.find('\n', example)), std::string::npos) << c.args;
    }
}

// info prints the timeline's events as decode does, and its JSON carries them.
TEST(ToolReports, InfoReportsTheEvents) {
    const std::string tape = std::string(TESSIVOX_SAMPLES) + "/tape-damaged.dv";
    const Output out = RunTool("info " + tape);
    EXPECT_EQ(out.status, 1) << out.text;
    EXPECT_NE(out.text.find("events: 0 timecode gap(s), 1 timecode back(s), 0 recording start(s)"), std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("frame 4: timecode back 00:00:00:03 -> 00:00:00:00"), std::string::npos) << out.text;
    const Output json = RunTool("info --json --quiet " + tape);
    const auto report = nlohmann::json::parse(json.text);
    ASSERT_EQ(report["events"].size(), 1u);
    EXPECT_EQ(report["events"][0]["kind"], "timecode_back");
    EXPECT_EQ(report["segments"][1]["timecode_frames"], 5);  // frames 4-8, the cut last one included
}

// Fixity and provenance: each segment file's digests, the input's, and a
// manifest that sha256sum -c verifies from its own folder.
TEST(ToolReports, DigestsAndManifestVerify) {
    namespace fs = std::filesystem;
    const std::string dir = Scratch("fixity");
    fs::remove_all(dir);
    fs::create_directories(dir + "/sums");
    const std::string tape = std::string(TESSIVOX_SAMPLES) + "/tape-damaged.dv";
    const Output out = RunTool("decode --quiet " + tape + " " + dir + "/tape.wav --report " + dir + "/tape.json --html " +
                               dir + "/tape.html --manifest " + dir + "/sums/all.sha256 --input-hash sha256");
    ASSERT_EQ(out.status, 1) << out.text;
    const std::string check = "cd " + dir + "/sums && sha256sum -c all.sha256 2>&1";
    FILE* pipe = popen(check.c_str(), "r");
    std::string checked;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) checked.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << checked;
    for (const char* name : {"../tape-001.wav: OK", "../tape-002.wav: OK", "../tape.json: OK", "../tape.html: OK"}) {
        EXPECT_NE(checked.find(name), std::string::npos) << checked;
    }
    std::ifstream in(dir + "/tape.json");
    const auto report = nlohmann::json::parse(in);
    auto digestOf = [](const std::string& tool, const std::string& path) {
        FILE* p = popen((tool + " " + path).c_str(), "r");
        char hex[129] = {};
        EXPECT_EQ(std::fscanf(p, "%128s", hex), 1);
        pclose(p);
        return std::string(hex);
    };
    for (const auto& seg : report["segments"]) {
        EXPECT_EQ(seg["file_md5"], digestOf("md5sum", seg["file"])) << seg["file"];
        EXPECT_EQ(seg["file_sha256"], digestOf("sha256sum", seg["file"])) << seg["file"];
    }
    EXPECT_EQ(report["input_hash"]["algorithm"], "sha256");
    EXPECT_EQ(report["input_hash"]["value"], digestOf("sha256sum", tape));
    EXPECT_EQ(report["input_size"], fs::file_size(tape));
    EXPECT_EQ(report["tool"]["name"], "tessivox");
    EXPECT_NE(RunTool("--version").text.find(report["tool"]["version"].get<std::string>()), std::string::npos);
    EXPECT_NE(report["tool"]["command"].get<std::string>().find("--manifest"), std::string::npos);
    const std::string created = report["created"];
    EXPECT_EQ(created.size(), 20u) << created;
    EXPECT_EQ(created.back(), 'Z');
    EXPECT_EQ(created[10], 'T');
    // Without --input-hash there is none, and md5 gives the input's MD5.
    const Output info = RunTool("info --json --quiet --input-hash md5 " + tape);
    EXPECT_EQ(nlohmann::json::parse(info.text)["input_hash"]["value"], digestOf("md5sum", tape));
    const Output plain = RunTool("info --json --quiet " + tape);
    EXPECT_TRUE(nlohmann::json::parse(plain.text)["input_hash"].is_null());
}

// The summary counts the sound's events; the report lists them with the timeline's.
TEST(ToolReports, SummaryCountsTheSoundsEvents) {
    Audio silent;
    silent.amplitude = 0;
    std::vector<Frame> frames = ToneFrames(1, Audio{}, 5);
    const std::vector<Frame> quiet = ToneFrames(1, silent, 60);  // 2.4 s at 25 frames a second
    frames.insert(frames.end(), quiet.begin(), quiet.end());
    const std::string dv = Scratch("sound_events.dv");
    WriteFile(dv, Concat(frames));
    const Output out = RunTool("info " + dv);
    EXPECT_NE(out.text.find("sound: 1 silence(s), 0 clipping, 0 dead channel(s), 0 polarity"), std::string::npos)
        << out.text;
    const auto report = nlohmann::json::parse(RunTool("info --json --quiet " + dv).text);
    int silences = 0;
    for (const auto& e : report["events"]) {
        if (e["kind"] != "silence") continue;
        ++silences;
        EXPECT_EQ(e["frame"], 5);
        EXPECT_EQ(e["frames"], 60);
    }
    EXPECT_EQ(silences, 1);
    EXPECT_TRUE(report["segments"][0]["loudness"]["max_momentary"].is_number());  // measured without a file
}

// info measures each segment's loudness as decode's sound file has it, and
// writes nothing but its report. Four-channel 12-bit audio whose second pair is
// invalid throughout is measured as the first pair decode's file keeps.
TEST(ToolReports, InfoMeasuresTheLoudnessDecodeWrites) {
    Audio four;
    four.smp = 2;
    four.twelveBit = true;
    four.secondPair = true;
    std::vector<Frame> deadPair = ToneFrames(1, four, 30);
    for (auto& f : deadPair) FillGroups(f, [](int s) { return s >= 6; }, 0x800);
    const std::string samples = TESSIVOX_SAMPLES;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int channels;  // of the first segment
    } cases[] = {
        {"damaged", ReadFile(samples + "/tape-damaged.dv"), 2},
        {"pal", ReadFile(samples + "/pal-32k-stereo.dv"), 2},
        {"ntsc", ReadFile(samples + "/ntsc-48k-stereo.dv"), 2},
        {"four", Concat(ToneFrames(1, four, 30)), 4},
        {"four_dead_pair", Concat(deadPair), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = Scratch(std::string("info_loudness_") + c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string in = (dir / "in.dv").string();
        WriteFile(in, c.bytes);
        const std::string infoJson = (dir / "info.json").string(), decodeJson = (dir / "decode.json").string();
        EXPECT_LE(RunTool("info -q " + in + " --report " + infoJson).status, 1);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"in.dv", "info.json"}));
        EXPECT_LE(RunTool("decode -q " + in + " " + (dir / "out.wav").string() + " --report " + decodeJson).status, 1);
        std::ifstream infoIn(infoJson), decodeIn(decodeJson);
        const auto info = nlohmann::json::parse(infoIn), decode = nlohmann::json::parse(decodeIn);
        ASSERT_EQ(info["segments"].size(), decode["segments"].size());
        EXPECT_EQ(info["segments"][0]["channels"], c.channels);
        for (size_t i = 0; i < info["segments"].size(); ++i) {
            const auto& got = info["segments"][i];
            const auto& want = decode["segments"][i];
            EXPECT_TRUE(got["loudness"]["true_peak"].is_number()) << got;
            EXPECT_EQ(got["loudness"], want["loudness"]) << i;
            EXPECT_EQ(got["channels"], want["channels"]) << i;
            EXPECT_EQ(got.value("channels_note", ""), want.value("channels_note", "")) << i;
        }
    }
}

TEST(ToolReports, InfoJsonIsTheDecodeReport) {
    const std::string pal = std::string(TESSIVOX_SAMPLES) + "/pal-32k-stereo.dv";
    const std::string json = Scratch("same_report.json");
    const std::string csv = Scratch("same_report.csv");
    ASSERT_EQ(RunTool("decode --quiet " + pal + " " + Scratch("same.wav") + " --report " + json).status, 0);
    ASSERT_EQ(RunTool("info --quiet " + pal + " --report=" + csv).status, 0);
    const std::string command = std::string(TESSIVOX_TOOL) + " info --json " + pal;
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0);
    auto info = nlohmann::json::parse(text);
    std::ifstream in(json);
    auto decode = nlohmann::json::parse(in);
    EXPECT_EQ(info["frame_list"], decode["frame_list"]);
    EXPECT_EQ(info["frames"], 10);
    EXPECT_EQ(decode["segments"][0]["file"], Scratch("same.wav"));
    const auto rows = ReadFile(csv);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 11);
}

}  // namespace

namespace {

std::string Capture(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    pclose(pipe);
    return text;
}

// A raw file is mapped, standard input is read: both give the same report and audio.
TEST(ToolReports, StandardInputReadsLikeTheFile) {
    const std::string tape = std::string(TESSIVOX_SAMPLES) + "/tape-damaged.dv";
    const std::string tool = TESSIVOX_TOOL;
    auto fromFile = nlohmann::json::parse(Capture(tool + " info --json " + tape));
    auto fromPipe = nlohmann::json::parse(Capture("cat " + tape + " | " + tool + " info --json -"));
    EXPECT_EQ(fromFile["frame_list"], fromPipe["frame_list"]);
    EXPECT_EQ(fromFile["segments"], fromPipe["segments"]);
    EXPECT_EQ(fromPipe["input_kind"], "stdin");
    const std::string a = fixture::Scratch("via_file.wav"), b = fixture::Scratch("via_pipe.wav");
    Capture(tool + " decode -q " + tape + " " + a);
    Capture("cat " + tape + " | " + tool + " decode -q - " + b);
    EXPECT_EQ(fixture::ReadSound(fixture::Scratch("via_file-002.wav")).samples,
              fixture::ReadSound(fixture::Scratch("via_pipe-002.wav")).samples);
    EXPECT_EQ(fixture::ReadSound(fixture::Scratch("via_file-001.wav")).samples,
              fixture::ReadSound(fixture::Scratch("via_pipe-001.wav")).samples);
    EXPECT_FALSE(fixture::ReadSound(fixture::Scratch("via_file-001.wav")).samples.empty());
}

}  // namespace
