// tessivox merge as a user runs it: exit codes, the summary, refusals that
// write nothing, a capture on standard input or inside a container, and the
// merged DV stream decoded by ffmpeg as a black-box peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "merge_fixture.h"
#include "tool/run_tool.h"

namespace {

using namespace fixture;
using tooltest::RunTool;

struct Pair {
    std::string a, b, wav, json, dv;
};

// Two captures of one 12-frame tape, each with a filled sequence the other holds;
// `shared`: also the same samples lost in both.
Pair Captures(const std::string& name, bool shared) {
    TapeOptions t;
    t.audio.hz = 1013;
    std::vector<Frame> a = Tape(t), b = a;
    FillSequence(a[2], 0, 0x8000);
    FillSequence(b[7], 3, 0x8000);
    if (shared) {
        CodeWords(a[5], 1, 1, 0, 4);
        CodeWords(b[5], 1, 1, 0, 4);
    }
    Pair p{Scratch(name + "-a.dv"), Scratch(name + "-b.dv"), Scratch(name + ".wav"), Scratch(name + ".json"),
           Scratch(name + "-merged.dv")};
    WriteFile(p.a, Concat(a));
    WriteFile(p.b, Concat(b));
    for (const std::string* f : {&p.wav, &p.json, &p.dv}) std::filesystem::remove(*f);
    return p;
}

TEST(MergeTool, ExitStatusSaysWhetherTheAudioIsWhole) {
    struct Case {
        const char* name;
        bool shared;
        int status;
        int64_t remaining;
    };
    for (const Case c : {Case{"tool_merge_whole", false, 0, 0}, Case{"tool_merge_holes", true, 1, 4}}) {
        const Pair p = Captures(c.name, c.shared);
        const auto out = RunTool("merge " + p.a + " " + p.b + " " + p.wav + " --report " + p.json + " --dv " + p.dv);
        EXPECT_EQ(out.status, c.status) << out.text;
        EXPECT_NE(out.text.find("after the merge: " + std::to_string(c.remaining) + " invalid samples"),
                  std::string::npos)
            << out.text;
        std::ifstream in(p.json);
        const auto report = nlohmann::json::parse(in);
        EXPECT_EQ(report["inputs"], nlohmann::json({p.a, p.b}));
        EXPECT_EQ(report["summary"]["invalid_samples"], c.remaining);
        // A filled sequence: 9 x 36 sample positions, 4 of them past the frame's 1920 samples.
        const int64_t before = 9 * 36 - 4 + c.remaining;
        EXPECT_EQ(report["summary"]["invalid_samples_by_input"], nlohmann::json({before, before}));
        EXPECT_EQ(report["summary"]["recapture"].size(), c.shared ? 1u : 0u);
        EXPECT_EQ(ReadSound(p.wav).Frames(), 12 * 1920);
    }
}

TEST(MergeTool, RefusalsWriteNothing) {
    const Pair p = Captures("tool_merge_refuse", false);
    const std::string ntsc = Scratch("tool_merge_refuse-ntsc.dv");
    WriteFile(ntsc, Concat(SampleFrames(0)));
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"merge " + p.a + " " + p.wav, 2, ""},
        {"merge " + p.a + " " + ntsc + " " + p.wav + " --report " + p.json, 3, "different systems"},
        {"merge " + p.a + " " + p.b + " " + p.a, 3, "is one of the inputs"},
        {"merge - - " + p.wav + " < " + p.a, 3, "at most one input"},
        {"merge " + p.a + " " + p.b + " " + p.wav + " --errors nonsense", 2, ""},
    };
    for (const Case& c : cases) {
        const auto out = RunTool(c.args);
        EXPECT_EQ(out.status, c.status) << c.args << "\n" << out.text;
        EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
        EXPECT_FALSE(std::filesystem::exists(p.wav)) << c.args;
        EXPECT_FALSE(std::filesystem::exists(p.json)) << c.args;
    }
    EXPECT_EQ(ReadFile(p.a).size(), 12u * 144000);
}

TEST(MergeTool, StandardInputAndContainersMergeAsRawFiles) {
    const Pair p = Captures("tool_merge_inputs", false);
    ASSERT_EQ(RunTool("merge -q " + p.a + " " + p.b + " " + p.wav).status, 0);
    const Sound raw = ReadSound(p.wav);
    const std::string fromStdin = Scratch("tool_merge_inputs-stdin.wav");
    const auto out = RunTool("merge -q - " + p.b + " " + fromStdin + " < " + p.a);
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(ReadSound(fromStdin).samples, raw.samples);
    const std::string mux = TESSIVOX_MUX_DV;
    if (mux.empty()) GTEST_SKIP() << "built without libavformat";
    const std::string mkv = Scratch("tool_merge_inputs-b.mkv"), fromMkv = Scratch("tool_merge_inputs-mkv.wav");
    ASSERT_EQ(std::system((mux + " " + p.b + " " + mkv + " >/dev/null 2>&1").c_str()), 0);
    const auto muxed = RunTool("merge -q " + p.a + " " + mkv + " " + fromMkv);
    EXPECT_EQ(muxed.status, 0) << muxed.text;
    EXPECT_EQ(ReadSound(fromMkv).samples, raw.samples);
}

TEST(MergeTool, FfmpegDecodesTheMergedDvToTheMergedAudio) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    const Pair p = Captures("tool_merge_ffmpeg", false);
    ASSERT_EQ(RunTool("merge -q " + p.a + " " + p.b + " " + p.wav + " --dv " + p.dv).status, 0);
    const std::string peer = Scratch("tool_merge_ffmpeg-peer.wav");
    const std::string cmd = "ffmpeg -v fatal -y -f dv -i " + p.dv + " -vn -acodec pcm_s16le " + peer;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(ReadSound(peer).samples, ReadSound(p.wav).samples);
    const std::string again = Scratch("tool_merge_ffmpeg-again.wav");
    EXPECT_EQ(RunTool("decode -q " + p.dv + " " + again).status, 0);
    EXPECT_EQ(ReadSound(again).samples, ReadSound(p.wav).samples);
}

}  // namespace
