// decode and info over a collection (--out-dir): a folder's DV files and named
// files, one after another, each input's outputs as its own run writes them,
// collection.csv, the worst input's exit status, and names refused before
// anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "dv_fixture.h"
#include "stream_run.h"
#include "tool/run_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace fixture;
using tooltest::Output;
using tooltest::RunTool;

fs::path Dir(const std::string& name) {
    const fs::path dir = fs::path(Scratch("collection")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    return dir;
}

std::string Sample(const char* name) { return std::string(TESSIVOX_SAMPLES) + "/" + name; }

std::set<std::string> Files(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// collection.csv as rows of fields by column name (quoted fields unquoted).
std::vector<std::map<std::string, std::string>> Table(const fs::path& csv) {
    std::ifstream in(csv);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        rows.push_back(fields);
    }
    std::vector<std::map<std::string, std::string>> table;
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), rows[0].size()) << csv;
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) row[rows[0][c]] = rows[r][c];
        table.push_back(row);
    }
    return table;
}

nlohmann::json Json(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// A folder of a clean tape, a damaged one, a file that is not DV and what a
// folder's listing leaves out: the run gives each DV file what a run of its own
// gives, lists them in collection.csv, and exits with the worst status.
TEST(ToolCollection, AFolderRunsEachInputAsItsOwnRunWould) {
    const fs::path dir = Dir("folder");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "pal.dv");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "in" / "tape.DV");
    WriteFile((dir / "in" / "bad.dif").string(), std::vector<uint8_t>(5000, 0x55));
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / ".hidden.dv");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "notes.txt");
    fs::create_directories(dir / "in" / "sub.dv");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "sub.dv" / "inner.dv");

    const Output out = RunTool("decode " + (dir / "in").string() + " --out-dir " + (dir / "out").string() +
                               " --html -j 2 -q");
    EXPECT_EQ(out.status, 3) << out.text;  // bad.dif fails; the others still run
    EXPECT_NE(out.text.find("bad.dif holds no DV frame"), std::string::npos) << out.text;
    EXPECT_EQ(Files(dir / "out"), (std::set<std::string>{"collection.csv", "pal.wav", "pal.json", "pal.html",
                                                         "tape-001.wav", "tape-002.wav", "tape.json", "tape.html"}));

    const auto table = Table(dir / "out" / "collection.csv");
    ASSERT_EQ(table.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        // name, verdict, frames, frames_to_check, segments, invalid_samples, events, outputs
        {"bad", "failed", "", "", "", "", "", ""},
        {"pal", "clean", "10", "0", "1", "0", "0", "pal.wav;pal.json;pal.html"},
        {"tape", "damaged", "9", "6", "2", "3771", "1", "tape-001.wav;tape-002.wav;tape.json;tape.html"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& row = table[i];
        const auto& e = expected[i];
        EXPECT_EQ(row.at("name"), e[0]);
        EXPECT_EQ(row.at("verdict"), e[1]);
        EXPECT_EQ(row.at("frames"), e[2]) << e[0];
        EXPECT_EQ(row.at("frames_to_check"), e[3]) << e[0];
        EXPECT_EQ(row.at("segments"), e[4]) << e[0];
        EXPECT_EQ(row.at("invalid_samples"), e[5]) << e[0];
        EXPECT_EQ(row.at("events"), e[6]) << e[0];
        EXPECT_EQ(row.at("outputs"), e[7]) << e[0];
        EXPECT_EQ(row.at("error").empty(), e[1] != "failed") << e[0];
    }
    EXPECT_EQ(table[1].at("input"), (dir / "in" / "pal.dv").string());

    // The same tape decoded alone gives the same audio and the same frames.
    const std::string alone = (dir / "alone.wav").string(), report = (dir / "alone.json").string();
    const Output single = RunTool("decode " + (dir / "in" / "tape.DV").string() + " " + alone + " --report " + report);
    EXPECT_EQ(single.status, 1) << single.text;
    for (const char* n : {"001", "002"}) {
        EXPECT_EQ(ReadSound((dir / "out" / ("tape-" + std::string(n) + ".wav")).string()).samples,
                  ReadSound((dir / ("alone-" + std::string(n) + ".wav")).string()).samples);
    }
    const auto collected = Json(dir / "out" / "tape.json"), own = Json(report);
    for (const char* key : {"frame_list", "events", "summary", "frames", "bytes"}) {
        EXPECT_EQ(collected[key], own[key]) << key;
    }
    EXPECT_EQ(collected["segments"][1]["file"], (dir / "out" / "tape-002.wav").string());
}

// The exit status is the worst input's, for both commands; decode of a tape
// without packs writes no audio (its report only) and exits 3.
TEST(ToolCollection, ExitStatusIsTheWorstInputs) {
    const fs::path dir = Dir("status");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "clean.dv");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "in" / "damaged.dv");
    auto packless = SampleFrames(1);
    for (auto& f : packless) LoseAllPacks(f);
    WriteFile((dir / "in" / "packless.dv").string(), Concat(packless));
    WriteFile((dir / "in" / "notdv.dv").string(), std::vector<uint8_t>(3000, 0));
    struct Case {
        const char* command;
        std::vector<const char*> inputs;
        int status;
        std::vector<const char*> verdicts;
    } cases[] = {
        {"decode", {"clean.dv"}, 0, {"clean"}},
        {"decode", {"clean.dv", "damaged.dv"}, 1, {"clean", "damaged"}},
        {"decode", {"notdv.dv", "clean.dv"}, 3, {"failed", "clean"}},
        {"decode", {"packless.dv", "clean.dv"}, 3, {"no_audio", "clean"}},
        {"info", {"packless.dv", "clean.dv"}, 1, {"damaged", "clean"}},
        {"info", {"damaged.dv", "notdv.dv"}, 3, {"damaged", "failed"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(n++));
        std::string args = std::string(c.command) + " -q --out-dir " + out.string();
        for (const char* in : c.inputs) args += " " + (dir / "in" / in).string();
        const Output r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << args << ": " << r.text;
        const auto table = Table(out / "collection.csv");
        ASSERT_EQ(table.size(), c.verdicts.size()) << args;
        for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].at("verdict"), c.verdicts[i]) << args;
    }
    EXPECT_EQ(Files(dir / "out3"),
              (std::set<std::string>{"collection.csv", "packless.json", "clean.wav", "clean.json"}));
    EXPECT_EQ(Files(dir / "out4"), (std::set<std::string>{"collection.csv", "packless.json", "clean.json"}));
}

// What cannot run as a collection is refused before anything is written (the
// folder is not even made): two inputs of one name, an input named as another's
// segment file, standard input, and options that name one file.
TEST(ToolCollection, RefusedBeforeAnythingIsWritten) {
    const fs::path dir = Dir("refused");
    fs::create_directories(dir / "in" / "a");
    fs::create_directories(dir / "in" / "b");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "a" / "tape.dv");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "b" / "tape.avi");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "in" / "t.dv");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "t-001.dv");
    const std::string in = (dir / "in").string(), out = (dir / "out").string();
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"decode " + in + "/a " + in + "/b --out-dir " + out, "would both write tape.*"},
        {"info " + in + "/a/tape.dv " + in + "/a/tape.dv --out-dir " + out, "would both write tape.*"},
        {"decode " + in + "/t.dv " + in + "/t-001.dv --out-dir " + out, "the name of a segment file of"},
        {"decode - --out-dir " + out, "standard input has no name"},
        {"info " + in + "/t.dv --out-dir " + out + " --report " + in + "/r.json", "DIR/NAME.json"},
        {"info " + in + "/t.dv --out-dir " + out + " --json", "--json"},
        {"info --out-dir " + out + " " + in + "/t.dv --html " + in + "/p.html", "DIR/NAME.html"},
        {"decode " + in + "/t.dv " + in + "/x.wav --format flac", "--format goes with --out-dir"},
        {"decode " + in + "/t.dv", "IN OUT"},
        {"info " + in + "/t.dv " + in + "/t-001.dv", "IN... --out-dir DIR"},
    };
    for (const Case& c : cases) {
        const Output r = RunTool(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.text;
        EXPECT_NE(r.text.find(c.message), std::string::npos) << c.args << ": " << r.text;
        EXPECT_FALSE(fs::exists(out)) << c.args;
    }
    // info writes no segment files: t and t-001 do not clash there.
    const Output info = RunTool("info -q " + in + "/t.dv " + in + "/t-001.dv --out-dir " + out);
    EXPECT_EQ(info.status, 1) << info.text;
    EXPECT_EQ(Files(out), (std::set<std::string>{"collection.csv", "t.json", "t-001.json"}));
}

// --no-clobber: an existing collection.csv stops the run before any input runs;
// an input's existing output fails that input only. --format picks the sound
// files' type.
TEST(ToolCollection, NoClobberAndFormat) {
    const fs::path dir = Dir("clobber");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "one.dv");
    fs::copy_file(Sample("ntsc-48k-stereo.dv"), dir / "in" / "two.dv");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    WriteFile((out / "collection.csv").string(), {'k', 'e', 'e', 'p'});
    const std::string args = "decode -q --no-clobber --format flac " + (dir / "in").string() + " --out-dir " +
                             out.string();
    const Output refused = RunTool(args);
    EXPECT_EQ(refused.status, 3) << refused.text;
    EXPECT_NE(refused.text.find("exists"), std::string::npos) << refused.text;
    EXPECT_EQ(Files(out), (std::set<std::string>{"collection.csv"}));
    EXPECT_EQ(ReadFile((out / "collection.csv").string()), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    fs::remove(out / "collection.csv");
    WriteFile((out / "one.json").string(), {'k', 'e', 'e', 'p'});
    const Output partly = RunTool(args);
    EXPECT_EQ(partly.status, 3) << partly.text;
    EXPECT_EQ(Files(out), (std::set<std::string>{"collection.csv", "one.json", "two.flac", "two.json"}));
    EXPECT_EQ(ReadFile((out / "one.json").string()), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    const auto table = Table(out / "collection.csv");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].at("verdict"), "failed");
    EXPECT_NE(table[0].at("error").find("exists"), std::string::npos);
    EXPECT_EQ(table[1].at("verdict"), "clean");
    EXPECT_EQ(ReadSound((out / "two.flac").string()).rate, 48000);
}

}  // namespace
