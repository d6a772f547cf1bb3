// A finished output whose fsync fails is not renamed into place: exit 3, a
// message naming the output, and the directory as it was (an older file of the
// same name kept). The tool runs with fsync_fails_shim preloaded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tool/run_tool.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(dir)) entries[e.path().filename().string()] = ReadAll(e.path());
    return entries;
}

// The shim in LD_PRELOAD for the runs made while it lives; a sanitized tool is
// told not to insist on its runtime coming first.
class FsyncFails {
public:
    FsyncFails() {
        const char* asan = getenv("ASAN_OPTIONS");
        asan_ = asan ? asan : "";
        setenv("LD_PRELOAD", TESSIVOX_FSYNC_SHIM, 1);
        setenv("ASAN_OPTIONS", (asan_ + (asan_.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    }
    ~FsyncFails() {
        unsetenv("LD_PRELOAD");
        if (asan_.empty())
            unsetenv("ASAN_OPTIONS");
        else
            setenv("ASAN_OPTIONS", asan_.c_str(), 1);
    }

private:
    std::string asan_;
};

struct FsyncCase {
    const char* name;
    const char* args;    // DIR stands for the scratch directory
    const char* output;  // the output the message names
};

void PrintTo(const FsyncCase& c, std::ostream* os) { *os << c.name; }

class ToolFsyncFault : public testing::TestWithParam<FsyncCase> {};

TEST_P(ToolFsyncFault, NothingUnderTheFinalName) {
    const auto& c = GetParam();
    const fs::path dir = fs::path(TESSIVOX_SCRATCH) / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(std::string(TESSIVOX_SAMPLES) + "/ntsc-48k-stereo.dv", dir / "in.dv");
    ASSERT_EQ(tooltest::RunTool("decode " + (dir / "in.dv").string() + " " + (dir / "in.wav").string()).status, 0);
    std::ofstream(dir / "old.wav") << "precious";
    std::ofstream(dir / "old.dv") << "precious";
    const auto before = Snapshot(dir);

    std::string args = c.args;
    for (size_t at; (at = args.find("DIR")) != std::string::npos;) args.replace(at, 3, dir.string());
    tooltest::Output out;
    {
        FsyncFails shim;
        out = tooltest::RunTool(args);
    }
    EXPECT_EQ(out.status, 3) << out.text;
    EXPECT_NE(out.text.find((dir / c.output).string()), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Input/output error"), std::string::npos) << out.text;
    EXPECT_TRUE(Snapshot(dir) == before) << "the directory changed";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ToolFsyncFault,
    testing::Values(FsyncCase{"decode_new", "decode DIR/in.dv DIR/out.wav", "out.wav"},
                    FsyncCase{"decode_over_old", "decode DIR/in.dv DIR/old.wav", "old.wav"},
                    FsyncCase{"decode_report", "decode DIR/in.dv DIR/out.wav --report DIR/r.json", "out.wav"},
                    FsyncCase{"info_report", "info DIR/in.dv --report DIR/r.json", "r.json"},
                    FsyncCase{"encode_over_old", "encode DIR/in.wav DIR/in.dv DIR/old.dv", "old.dv"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
