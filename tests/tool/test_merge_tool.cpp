// tessivox merge as a user runs it: exit codes, the summary, refusals that
// write nothing, a capture on standard input or inside a container, the
// reports' provenance, CSV columns and manifest, and the merged DV stream
// decoded by ffmpeg as a black-box peer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "merge_fixture.h"
#include "support/fd_reader.h"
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

// merge's help lists the outputs it shares with decode and ends with its own exit codes and an example.
TEST(MergeTool, HelpListsItsOutputsAndExitCodes) {
    const auto out = RunTool("merge --help");
    EXPECT_EQ(out.status, 0);
    for (const char* s :
         {"--report", "--html", "--manifest", "--input-hash", "--dv", "--errors", "--resample", "--no-clobber"}) {
        EXPECT_NE(out.text.find(s), std::string::npos) << s << "\n" << out.text;
    }
    const auto exits = out.text.rfind("3 the captures cannot be merged");
    const auto example = out.text.rfind("Example: tessivox merge");
    ASSERT_NE(exits, std::string::npos) << out.text;
    ASSERT_NE(example, std::string::npos) << out.text;
    EXPECT_LT(exits, example);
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
        {"merge " + p.a + " " + p.b + " " + p.wav + " --report " + p.json + " --manifest " + p.wav, 3,
         "is named as another output too"},
        {"merge " + p.a + " " + p.b + " " + p.wav + " --html " + p.json, 2, "must end in .html"},
        {"merge " + p.a + " " + p.b + " " + p.wav + " --input-hash crc", 2, ""},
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

// --no-clobber as decode takes it: any output that exists (the audio, --dv, the
// report, the page, the manifest) stops the run before anything is written and
// is left as it was; without it, each is replaced.
TEST(MergeTool, NoClobberLeavesAnExistingOutputAsItWas) {
    namespace fs = std::filesystem;
    const Pair p = Captures("tool_merge_clobber", false);
    const std::string html = Scratch("tool_merge_clobber.html"), sums = Scratch("tool_merge_clobber.sha256");
    const std::vector<std::string> outputs{p.wav, p.dv, p.json, html, sums};
    const std::string args = p.a + " " + p.b + " " + p.wav + " --report " + p.json + " --html " + html + " --dv " +
                             p.dv + " --manifest " + sums;
    const std::vector<uint8_t> keep{'k', 'e', 'e', 'p'};
    for (const std::string& existing : outputs) {
        for (const std::string& f : outputs) fs::remove(f);
        WriteFile(existing, keep);
        const auto out = RunTool("merge -q --no-clobber " + args);
        EXPECT_EQ(out.status, 3) << existing << "\n" << out.text;
        EXPECT_NE(out.text.find(existing + " exists; --no-clobber leaves it as it is"), std::string::npos)
            << out.text;
        EXPECT_EQ(ReadFile(existing), keep) << existing;
        for (const std::string& f : outputs) {
            if (f != existing) {
                EXPECT_FALSE(fs::exists(f)) << f << " written beside " << existing;
            }
        }
    }
    const auto out = RunTool("merge -q " + args);
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(ReadSound(p.wav).Frames(), 12 * 1920);
    EXPECT_NE(ReadFile(sums), keep);
}

// The report, the page and the manifest go to a FIFO or a device whatever their
// names, written in place, in merge as in decode and info.
TEST(MergeTool, TextOutputsGoToFifosAndDevicesWhateverTheirNames) {
    const Pair p = Captures("tool_merge_devices", false);
    const std::string merge = "merge -q " + p.a + " " + p.b + " " + p.wav;
    const std::string decode = "decode -q " + p.a + " " + p.wav;
    const std::string page = "id=\"tessivox-report\"", entries = "\"frame_list\"";
    const std::string listed = std::filesystem::path(p.wav).filename().string();
    // Capture A alone holds a filled sequence: decode and info exit 1.
    struct Case {
        std::string args;
        int status;
        std::string holds;  // what the device or FIFO is given
    };
    const Case cases[] = {
        {merge + " --report /dev/stdout", 0, entries},
        {merge + " --report /dev/stdout --html /dev/null", 0, entries},
        {merge + " --html /dev/stdout", 0, page},
        {merge + " --manifest /dev/stdout", 0, listed},
        {decode + " --report /dev/stdout", 1, entries},
        {decode + " --html /dev/stdout", 1, page},
        {"info -q " + p.a + " --report /dev/stdout", 1, entries},
    };
    for (const Case& c : cases) {
        const auto out = RunTool(c.args);
        EXPECT_EQ(out.status, c.status) << c.args << "\n" << out.text;
        EXPECT_NE(out.text.find(c.holds), std::string::npos) << c.args << "\n" << out.text;
    }
    EXPECT_EQ(RunTool("merge -q " + p.a + " " + p.b + " " + p.wav + " --report -").status, 2);

    const std::string fifo = Scratch("tool_merge_devices-fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const Case& c : {Case{merge, 0, ""}, Case{decode, 1, ""}}) {
        const std::string& command = c.args;
        testfiles::FdReader reader(fifo);
        const auto out = RunTool(command + " --report " + fifo);
        const std::string text = reader.JoinText();
        EXPECT_EQ(out.status, c.status) << command << "\n" << out.text;
        const auto report = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << command << "\n" << text;
        EXPECT_EQ(report["frame_list"].size(), 12u) << command;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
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

std::string Captured(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << text;
    return text;
}

// The first word a command prints: a digest from sha256sum or md5sum.
std::string DigestOf(const std::string& tool, const std::string& path) {
    std::istringstream in(Captured(tool + " " + path));
    std::string hex;
    in >> hex;
    return hex;
}

// The report names its tool, when it was made, and each capture's size and digest,
// in the order of `inputs`; the manifest lists every file written, and sha256sum -c
// verifies it from its own folder.
TEST(MergeTool, ReportsNameTheirToolAndEachCaptureAndTheManifestVerifies) {
    namespace fs = std::filesystem;
    const Pair p = Captures("tool_merge_fixity", true);
    const std::string dir = Scratch("tool_merge_fixity");
    fs::remove_all(dir);
    fs::create_directories(dir + "/sums");
    struct Case {
        const char* hash;
        const char* sum;
    };
    for (const Case c : {Case{"sha256", "sha256sum"}, Case{"md5", "md5sum"}}) {
        const std::string html = dir + "/merged.html", sums = dir + "/sums/all.sha256";
        const auto out = RunTool("merge -q " + p.a + " " + p.b + " " + p.wav + " --report " + p.json + " --html " +
                                 html + " --dv " + p.dv + " --manifest " + sums + " --input-hash " + c.hash);
        ASSERT_EQ(out.status, 1) << out.text;
        const std::string checked = Captured("cd " + dir + "/sums && sha256sum -c all.sha256");
        for (const std::string& f : {p.wav, p.json, html, p.dv}) {
            const std::string line = fs::path(f).lexically_relative(dir + "/sums").generic_string() + ": OK";
            EXPECT_NE(checked.find(line), std::string::npos) << line << "\n" << checked;
        }
        std::ifstream in(p.json);
        const auto report = nlohmann::json::parse(in);
        ASSERT_EQ(report["input_hash"].size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const std::string& input = i == 0 ? p.a : p.b;
            EXPECT_EQ(report["input_size"][i], fs::file_size(input));
            EXPECT_EQ(report["input_hash"][i]["algorithm"], c.hash);
            EXPECT_EQ(report["input_hash"][i]["value"], DigestOf(c.sum, input));
        }
        EXPECT_EQ(report["segments"][0]["file_sha256"], DigestOf("sha256sum", p.wav));
        EXPECT_EQ(report["tool"]["name"], "tessivox");
        EXPECT_NE(RunTool("--version").text.find(report["tool"]["version"].get<std::string>()), std::string::npos);
        EXPECT_NE(report["tool"]["command"].get<std::string>().find("--input-hash"), std::string::npos);
        EXPECT_EQ(report["created"].get<std::string>().size(), 20u) << report["created"];
    }
    // Without --input-hash no digest is computed; the sizes are still given.
    ASSERT_EQ(RunTool("merge -q " + p.a + " " + p.b + " " + p.wav + " --report " + p.json).status, 1);
    std::ifstream in(p.json);
    const auto report = nlohmann::json::parse(in);
    EXPECT_TRUE(report["input_hash"].is_null());
    EXPECT_EQ(report["input_size"], nlohmann::json({fs::file_size(p.a), fs::file_size(p.b)}));
}

// Splits a CSV line at its commas (the report's cells hold none).
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// The CSV report carries, per tape frame, what the JSON report says of the merge:
// a copies column per input, then chosen, the damage of each copy and the disagreements.
TEST(MergeTool, CsvReportHasTheMergeColumns) {
    TapeOptions t;
    t.audio.hz = 1013;
    std::vector<Frame> tape = Tape(t);
    std::vector<Frame> a(tape.begin(), tape.end() - 2), b(tape.begin() + 1, tape.end()), c = tape;
    FillSequence(a[2], 0, 0x8000);
    CodeWords(b[4], 1, 1, 0, 4);
    CodeWords(c[5], 1, 1, 0, 4);
    const std::string names[] = {Scratch("tool_merge_csv-a.dv"), Scratch("tool_merge_csv-b.dv"),
                                 Scratch("tool_merge_csv-c.dv")};
    WriteFile(names[0], Concat(a));
    WriteFile(names[1], Concat(b));
    WriteFile(names[2], Concat(c));
    const std::string wav = Scratch("tool_merge_csv.wav"), json = Scratch("tool_merge_csv.json"),
                      csv = Scratch("tool_merge_csv.csv");
    const std::string inputs = names[0] + " " + names[1] + " " + names[2] + " " + wav;
    ASSERT_EQ(RunTool("merge -q " + inputs + " --report " + json).status, 0);
    ASSERT_EQ(RunTool("merge -q " + inputs + " --report " + csv).status, 0);
    std::ifstream jin(json);
    const auto frames = nlohmann::json::parse(jin)["frame_list"];
    std::ifstream table(csv);
    std::string line;
    std::getline(table, line);
    const std::vector<std::string> head = Cells(line);
    const auto column = [&](const std::string& name) {
        const auto at = std::find(head.begin(), head.end(), name);
        EXPECT_NE(at, head.end()) << name << " in " << line;
        return static_cast<size_t>(at - head.begin());
    };
    const auto list = [](const nlohmann::json& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) s.append(i ? ";" : "").append(v[i].is_null() ? "" : v[i].dump());
        return s;
    };
    size_t rows = 0;
    while (std::getline(table, line)) {
        const std::vector<std::string> row = Cells(line);
        ASSERT_EQ(row.size(), head.size()) << line;
        ASSERT_LT(rows, frames.size());
        const auto& e = frames[rows++];
        EXPECT_EQ(row[column("frame")], e["frame"].dump());
        for (size_t i = 0; i < 3; ++i) {
            const auto& n = e["copies"][i];
            EXPECT_EQ(row[column("copies_" + std::to_string(i))], n.is_null() ? "" : n.dump()) << line;
        }
        EXPECT_EQ(row[column("chosen")], list(e["chosen"])) << line;
        EXPECT_EQ(row[column("invalid_samples")], list(e["invalid_samples"])) << line;
        EXPECT_EQ(row[column("invalid_samples_by_input")], list(e["invalid_samples_by_input"])) << line;
        EXPECT_EQ(row[column("filled_blocks_by_input")], list(e["filled_blocks_by_input"])) << line;
        EXPECT_EQ(row[column("disagreements")], e["disagreements"].dump()) << line;
    }
    EXPECT_EQ(rows, tape.size());
    // Input A lacks the last two tape frames, B the first; its frame 4 is tape frame 5.
    EXPECT_EQ(frames[0]["copies"], nlohmann::json({0, nullptr, 0}));
    EXPECT_EQ(frames[5]["copies"], nlohmann::json({5, 4, 5}));
    EXPECT_EQ(frames[11]["copies"], nlohmann::json({nullptr, 10, 11}));
    EXPECT_EQ(frames[2]["invalid_samples_by_input"][0], 9 * 36 - 4);
    EXPECT_GT(frames[2]["filled_blocks_by_input"][0].get<int>(), 0);
    EXPECT_EQ(frames[5]["invalid_samples_by_input"], nlohmann::json({0, 4, 4}));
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
