// The tool under faults, run as a child process: each case gives the exit
// status, the message, and what is on disk afterwards. A failed run leaves its
// directory exactly as it found it; an interrupted one leaves nothing that
// looks finished; concurrent runs leave one whole result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sndfile.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fd_reader.h"
#include "support/test_files.h"
#include "support/wav_bytes.h"

namespace {

namespace fs = std::filesystem;
using testfiles::FdReader;
using testfiles::ReadAll;
using testfiles::Sample;
using testfiles::Scratch;
using testfiles::WriteAll;

void WriteTone(const fs::path& path, double hz, long frames) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> s;
    for (long i = 0; i < frames; ++i) {
        const auto v = static_cast<short>(std::lround(15000 * std::sin(2 * M_PI * hz * i / 48000)));
        s.push_back(v);
        s.push_back(static_cast<short>(-v));
    }
    sf_writef_short(f, s.data(), frames);
    sf_close(f);
}

// Everything a run could change in a directory: names, types, modes, sizes,
// contents, link targets and device numbers.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string what =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_rdev) + " ";
        if (S_ISLNK(st.st_mode)) what += fs::read_symlink(e.path()).string();
        if (S_ISREG(st.st_mode)) {
            const auto bytes = ReadAll(e.path());
            what += std::to_string(std::hash<std::string>{}(std::string(bytes.begin(), bytes.end())));
        }
        entries[fs::relative(e.path(), dir).string()] = what;
    }
    return entries;
}

struct Child {
    pid_t pid = -1;
    fs::path errPath;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts the tool with `args`; stdin and stdout from the given descriptors
// (-1: /dev/null for stdin, a file for stdout), stderr to a file; `env` is
// added to its environment.
Child Start(const std::vector<std::string>& args, const fs::path& dir, int in = -1, int out = -1,
            const Environment& env = {}) {
    static int serial = 0;
    Child c;
    c.errPath = dir.parent_path() / (dir.filename().string() + ".stderr" + std::to_string(serial++));
    const fs::path outPath = dir.parent_path() / (dir.filename().string() + ".stdout");
    signal(SIGPIPE, SIG_IGN);
    c.pid = fork();
    if (c.pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nul = open("/dev/null", O_RDONLY);
        const int so = out >= 0 ? out : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in >= 0 ? in : nul, 0);
        dup2(so, 1);
        dup2(err, 2);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(TESSIVOX_TOOL)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TESSIVOX_TOOL, argv.data());
        _exit(127);
    }
    return c;
}

struct Finished {
    int status = -1;  // exit status, or -signal
    std::string text;
    struct rusage usage {};
};

Finished Wait(const Child& c) {
    Finished f;
    int raw = 0;
    wait4(c.pid, &raw, 0, &f.usage);
    f.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1000;
    const auto text = ReadAll(c.errPath);
    f.text.assign(text.begin(), text.end());
    return f;
}

// The commands that write an output: encode writes DV, decode writes WAV.
enum class Command { Encode, Decode };
const char* Name(Command c) { return c == Command::Encode ? "encode" : "decode"; }
const char* OutExt(Command c) { return c == Command::Encode ? ".dv" : ".wav"; }

std::vector<std::string> Args(Command c, const fs::path& dir, const std::string& dv, const std::string& out) {
    auto at = [&](const std::string& name) { return name == "-" ? name : (dir / name).string(); };
    if (c == Command::Encode) return {"encode", (dir / "in.wav").string(), at(dv), at(out)};
    return {"decode", at(dv), at(out)};
}

// The fixture every fault case starts from.
bool MakeFixture(const fs::path& dir) {
    fs::copy_file(Sample("ntsc-48k-stereo.dv"), dir / "in.dv");
    WriteTone(dir / "in.wav", 440, 30000);
    WriteAll(dir / "zeros.dv", std::vector<uint8_t>(360000, 0));
    WriteAll(dir / "empty.dv", {});
    fs::create_directories(dir / "adir");
    WriteAll(dir / "adir" / "keep", {1, 2, 3});
    bool devices = true;
    for (const char* ext : {".dv", ".wav"}) {
        const std::string e = ext;
        fs::create_directories(dir / ("outdir" + e));
        WriteAll(dir / ("old" + e), {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
        WriteAll(dir / ("ro" + e), {'r', 'o'});
        fs::permissions(dir / ("ro" + e), fs::perms::owner_read | fs::perms::group_read);
        fs::create_symlink("in.dv", dir / ("in-link" + e));
        // A private node of the full device (char 1,7): every write fails with ENOSPC.
        devices = devices && mknod((dir / ("full" + e)).c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    }
    return devices;
}

// Standard input that breaks off with a read error after some frames: a TCP
// connection reset by its peer (ECONNRESET), not an end of stream.
struct ResettingInput {
    int toolEnd = -1, feeder = -1;
    ResettingInput() {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        toolEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(toolEnd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        feeder = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    }
    void FeedThenReset(const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(feeder, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        linger hard{1, 0};
        setsockopt(feeder, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(feeder);
    }
};

struct FaultCase {
    const char* name;
    const char* dv;   // a fixture name, or "-": standard input reset after three frames
    const char* out;  // a fixture name; .OUT becomes .dv (encode) or .wav (decode)
    const char* message;
    bool needsDevice = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Command c, std::ostream* os) { *os << Name(c); }

std::string WithExt(const std::string& name, Command c) {
    const auto at = name.find(".OUT");
    return at == std::string::npos ? name : name.substr(0, at) + OutExt(c);
}

class ToolFaults : public testing::TestWithParam<std::tuple<Command, FaultCase>> {};

// Exit 3, a message naming the fault, and the directory exactly as before.
TEST_P(ToolFaults, FailsAndLeavesEverythingAsItWas) {
    const auto [command, c] = GetParam();
    const fs::path dir = Scratch();
    const bool devices = MakeFixture(dir);
    if (c.needsDevice && !devices) GTEST_SKIP() << "mknod is not permitted here; the full-device case cannot run";
    const auto before = Snapshot(dir);
    Finished f;
    if (std::string(c.dv) == "-") {
        ResettingInput input;
        const Child child = Start(Args(command, dir, "-", WithExt(c.out, command)), dir, input.toolEnd);
        close(input.toolEnd);
        const auto frames = ReadAll(dir / "in.dv");
        input.FeedThenReset(std::vector<uint8_t>(frames.begin(), frames.begin() + 3 * 120000));
        f = Wait(child);
    } else {
        f = Wait(Start(Args(command, dir, c.dv, WithExt(c.out, command)), dir));
    }
    EXPECT_EQ(f.status, 3) << f.text;
    EXPECT_NE(f.text.find(c.message), std::string::npos) << f.text;
    EXPECT_EQ(Snapshot(dir), before) << f.text;
}

const FaultCase faultCases[] = {
    {"output_is_input", "in.dv", "in.dv", "input"},
    {"output_is_a_symlink_to_input", "in.dv", "in-link.OUT", "input"},
    {"existing_output_when_input_is_not_dv", "zeros.dv", "old.OUT", "holds no DV frame"},
    {"existing_output_when_input_is_empty", "empty.dv", "old.OUT", "empty.dv"},
    {"directory_as_input", "adir", "new.OUT", "is a directory"},
    {"missing_input", "missing.dv", "old.OUT", "No such file or directory"},
    {"directory_as_output", "in.dv", "outdir.OUT", "is a directory"},
    {"read_only_output", "in.dv", "ro.OUT", "read-only"},
    {"full_device", "in.dv", "full.OUT", "No space left on device", true},
    {"read_error_mid_input", "-", "new.OUT", "Connection reset by peer"},
    {"existing_output_when_input_breaks_off", "-", "old.OUT", "Connection reset by peer"},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolFaults,
                         testing::Combine(testing::Values(Command::Encode, Command::Decode),
                                          testing::ValuesIn(faultCases)),
                         [](const auto& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
                         });

// Writes `bytes` into a pipe in pieces, pausing between them, from a thread.
struct SlowFeed {
    int readEnd = -1, writeEnd = -1;
    SlowFeed() {
        int p[2];
        EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
        readEnd = p[0];
        writeEnd = p[1];
    }
    void Write(const uint8_t* data, size_t size) {
        while (size > 0) {
            const ssize_t n = write(writeEnd, data, size);
            if (n <= 0) return;
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    void Close() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }
};

std::vector<fs::path> Parts(const fs::path& dir) {
    std::vector<fs::path> parts;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().front() == '.') parts.push_back(e.path());
    }
    return parts;
}

class ToolInterrupted : public testing::TestWithParam<std::tuple<Command, int>> {};

// A signal while the output is half written: the run ends by that signal and
// leaves neither the output nor its temporary file.
TEST_P(ToolInterrupted, LeavesNothingThatLooksFinished) {
    const auto [command, sig] = GetParam();
    const fs::path dir = Scratch();
    MakeFixture(dir);
    const auto before = Snapshot(dir);
    const auto frames = ReadAll(dir / "in.dv");
    SlowFeed feed;
    const Child child = Start(Args(command, dir, "-", std::string("new") + OutExt(command)), dir, feed.readEnd);
    close(feed.readEnd);
    // Frames keep coming until the temporary output has data in it, then the input stalls.
    bool started = false;
    for (int round = 0; round < 400 && !started; ++round) {
        feed.Write(frames.data(), frames.size());
        for (const auto& part : Parts(dir)) started = started || fs::file_size(part) > 0;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(started) << "no temporary output appeared";
    kill(child.pid, sig);
    const Finished f = Wait(child);
    feed.Close();
    EXPECT_EQ(f.status, -sig) << f.text;
    EXPECT_EQ(Snapshot(dir), before);
    if (sig == SIGBUS) {
        EXPECT_NE(f.text.find("the input shrank"), std::string::npos) << f.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolInterrupted,
                         testing::Combine(testing::Values(Command::Encode, Command::Decode),
                                          testing::Values(SIGINT, SIGTERM, SIGBUS)),
                         [](const auto& info) {
                             const int sig = std::get<1>(info.param);
                             return std::string(Name(std::get<0>(info.param))) +
                                    (sig == SIGINT ? "_SIGINT" : sig == SIGTERM ? "_SIGTERM" : "_SIGBUS");
                         });

class ToolConcurrent : public testing::TestWithParam<Command> {};

// Two runs with different results write one output at the same time, their
// inputs fed a frame at a time in turn: both succeed and the output is whole,
// the result of one of them.
TEST_P(ToolConcurrent, OneWholeResult) {
    const Command command = GetParam();
    const fs::path dir = Scratch();
    MakeFixture(dir);
    WriteTone(dir / "other.wav", 1000, 30000);
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "other.dv");
    auto args = [&](int run, const std::string& dv, const std::string& out) {
        auto a = Args(command, dir, dv, out);
        if (command == Command::Encode && run == 1) a[1] = (dir / "other.wav").string();
        return a;
    };
    // Decode runs differ by their DV input, encode runs by their sound; all read standard input.
    const std::vector<uint8_t> inputs[2] = {ReadAll(dir / "in.dv"),
                                            ReadAll(dir / (command == Command::Encode ? "in.dv" : "other.dv"))};
    const size_t frameBytes[2] = {120000, command == Command::Encode ? 120000u : 144000u};
    const size_t frames = std::max(inputs[0].size() / frameBytes[0], inputs[1].size() / frameBytes[1]);
    // Runs `which` at once, feeding each its input a frame at a time in turn.
    auto runTogether = [&](const std::vector<int>& which, const std::vector<std::string>& outs) {
        std::vector<SlowFeed> feeds(which.size());
        std::vector<Child> children;
        for (size_t k = 0; k < which.size(); ++k) {
            children.push_back(Start(args(which[k], "-", outs[k]), dir, feeds[k].readEnd));
            close(feeds[k].readEnd);
        }
        for (size_t i = 0; i < frames; ++i) {
            for (size_t k = 0; k < which.size(); ++k) {
                const size_t size = frameBytes[which[k]];
                if ((i + 1) * size <= inputs[which[k]].size()) feeds[k].Write(inputs[which[k]].data() + i * size, size);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (size_t k = 0; k < which.size(); ++k) {
            feeds[k].Close();
            const Finished f = Wait(children[k]);
            EXPECT_LE(f.status, 1) << f.text;
        }
    };
    std::vector<uint8_t> alone[2];
    for (int run = 0; run < 2; ++run) {
        const std::string out = "alone" + std::to_string(run) + OutExt(command);
        runTogether({run}, {out});
        alone[run] = WithoutOriginatorReference(ReadAll(dir / out));
    }
    ASSERT_FALSE(alone[0].empty());
    ASSERT_NE(alone[0], alone[1]);

    const std::string out = std::string("shared") + OutExt(command);
    for (int round = 0; round < 3; ++round) {
        runTogether({0, 1}, {out, out});
        const auto result = WithoutOriginatorReference(ReadAll(dir / out));
        EXPECT_TRUE(result == alone[0] || result == alone[1]) << "a torn output of " << result.size() << " bytes";
        EXPECT_TRUE(Parts(dir).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolConcurrent, testing::Values(Command::Encode, Command::Decode),
                         [](const auto& info) { return std::string(Name(info.param)); });

std::vector<short> Samples(const fs::path& path, SF_INFO* info) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
    if (!f) return {};
    std::vector<short> s(static_cast<size_t>(info->frames * info->channels));
    s.resize(static_cast<size_t>(sf_readf_short(f, s.data(), info->frames) * info->channels));
    sf_close(f);
    return s;
}

// "-" for both ends: the input from a pipe, the output into a pipe. Encode
// gives the bytes it writes to a file; decode a WAV stream with the same samples.
TEST(ToolPipes, StandardInputAndOutput) {
    const fs::path dir = Scratch();
    MakeFixture(dir);
    for (Command command : {Command::Encode, Command::Decode}) {
        const std::string file = std::string("file") + OutExt(command);
        ASSERT_LE(Wait(Start(Args(command, dir, "in.dv", file), dir)).status, 1);
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const Child child = Start(Args(command, dir, "-", "-"), dir, in[0], out[1]);
        close(in[0]);
        close(out[1]);
        FdReader drain(out[0]);
        const auto dv = ReadAll(dir / "in.dv");
        for (size_t at = 0; at < dv.size(); at += 50000) {
            const size_t n = std::min<size_t>(50000, dv.size() - at);
            ASSERT_EQ(write(in[1], dv.data() + at, n), static_cast<ssize_t>(n));
        }
        close(in[1]);
        const Finished f = Wait(child);
        const auto piped = drain.Join();
        EXPECT_LE(f.status, 1) << f.text;
        if (command == Command::Encode) {
            EXPECT_EQ(piped, ReadAll(dir / file));
        } else {
            WriteAll(dir / "piped.wav", piped);
            SF_INFO a{}, b{};
            const auto viaPipe = Samples(dir / "piped.wav", &a);
            const auto viaFile = Samples(dir / file, &b);
            EXPECT_EQ(a.channels, b.channels);
            EXPECT_EQ(a.samplerate, b.samplerate);
            EXPECT_FALSE(viaFile.empty());
            EXPECT_EQ(viaPipe, viaFile);
        }
    }
}

// A damaged tape (junk between frames, frames without packs, a cut tail) takes
// new audio in every whole frame; junk and the tail are copied as they are, and
// nothing outside the audio DIF blocks of whole frames changes.
TEST(ToolEncodeDamaged, OnlyAudioBlocksOfWholeFramesChange) {
    const fs::path dir = Scratch();
    MakeFixture(dir);
    const fs::path tape = Sample("tape-damaged.dv"), out = dir / "dubbed.dv";
    ASSERT_LE(Wait(Start({"info", "--json", tape.string()}, dir)).status, 1);
    const auto json = ReadAll(dir.parent_path() / (dir.filename().string() + ".stdout"));
    const auto report = nlohmann::json::parse(json.begin(), json.end());
    const Finished f = Wait(Start({"encode", (dir / "in.wav").string(), tape.string(), out.string()}, dir));
    ASSERT_EQ(f.status, 0) << f.text;
    EXPECT_NE(f.text.find("1000 bytes of junk, 1 truncated"), std::string::npos) << f.text;
    const auto before = ReadAll(tape), after = ReadAll(out);
    ASSERT_EQ(after.size(), before.size());
    std::vector<bool> mayChange(before.size(), false);
    int whole = 0;
    for (const auto& entry : report["frame_list"]) {
        const std::string status = entry["status"];
        // Encode changes whole frames only; a frame missing blocks is not one.
        if (status == "junk" || status == "truncated" || status == "lost" || entry["missing_blocks"]["all"] != 0) {
            continue;
        }
        ++whole;
        const size_t at = entry["offset"], size = entry["system"] == "625/50" ? 144000 : 120000;
        for (size_t i = 0; i < size; ++i) {
            // Audio DIF blocks: 6 + 16k of each sequence; their bytes 3..79 (packs and audio data).
            const size_t inSequence = i % 12000;
            mayChange[at + i] = inSequence >= 480 && (inSequence - 480) % 1280 < 80 && (inSequence - 480) % 1280 >= 3;
        }
    }
    EXPECT_EQ(whole, 8);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (!mayChange[i]) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
        changed += after[i] != before[i];
    }
    EXPECT_GT(changed, 8 * 5000u);
}

// Faults injected into the tool's own calls by a preloaded shim
// (io_fault_shim.c): one of write, pwrite, fsync or read fails after N calls.
struct Injected {
    const char* name;
    const char* args;     // "@x" is the scratch directory's x
    const char* call;     // TESSIVOX_FAIL_CALL
    const char* match;    // TESSIVOX_FAIL_MATCH: the file the fault hits
    long after;           // calls that succeed first
    const char* names;    // what the message must name
    int error = EIO;
    const char* stdinFile = nullptr;
    bool stdoutPipe = false;  // standard output a pipe the test drains, else a file
};

void PrintTo(const Injected& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Words(const std::string& line, const fs::path& dir) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w[0] == '@' ? (dir / w.substr(1)).string() : w);
    return words;
}

// What the shim says on standard error when it fails a call.
bool FaultMet(const Finished& f) { return f.text.find("io_fault_shim: a call failed") != std::string::npos; }

Environment FaultAt(const std::string& call, const std::string& match, long after, int error = EIO) {
    const char* asan = getenv("ASAN_OPTIONS");
    // The shim comes before a sanitized tool's runtime in the load order.
    return {{"LD_PRELOAD", TESSIVOX_FAULT_SHIM},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"},
            {"TESSIVOX_FAIL_CALL", call},
            {"TESSIVOX_FAIL_MATCH", match},
            {"TESSIVOX_FAIL_AFTER", std::to_string(after)},
            {"TESSIVOX_FAIL_ERRNO", std::to_string(error)}};
}

// Inputs of every output kind, and an older file under every output name.
void MakeInjectionFixture(const fs::path& dir) {
    fs::copy_file(Sample("ntsc-48k-stereo.dv"), dir / "in.dv");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "tape.dv");
    WriteTone(dir / "in.wav", 440, 30000);
    SF_INFO info{};
    info.samplerate = 32000;
    info.channels = 4;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "four.wav").c_str(), SFM_WRITE, &info);
    std::vector<short> s(4 * 12000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>(1000 * std::sin(0.01 * static_cast<double>(i)));
    sf_writef_short(f, s.data(), 12000);
    sf_close(f);
    const Finished made = Wait(
        Start({"encode", "--quantization", "12", (dir / "four.wav").string(), Sample("pal-32k-stereo.dv"),
               (dir / "four.dv").string()},
              dir));
    ASSERT_EQ(made.status, 0) << made.text;
    for (const char* name : {"out.wav", "out.flac", "out.aiff", "out.w64", "seg-001.wav", "seg-002.wav", "fo.wav",
                             "rs.wav", "r.json", "r.csv", "p.html", "out.dv"}) {
        WriteAll(dir / name, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
    }
}

class ToolInjected : public testing::TestWithParam<Injected> {};

// Exit 3, a message naming the output and the error, no temporary left, and
// every older file of the run's output names as it was.
TEST_P(ToolInjected, FailsAndLeavesEverythingAsItWas) {
    const Injected& c = GetParam();
    const fs::path dir = Scratch();
    MakeInjectionFixture(dir);
    const auto before = Snapshot(dir);
    const int in = c.stdinFile ? open((dir / c.stdinFile).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    int out[2] = {-1, -1};
    if (c.stdoutPipe) {
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    const Child child = Start(Words(c.args, dir), dir, in, out[1], FaultAt(c.call, c.match, c.after, c.error));
    if (in >= 0) close(in);
    std::optional<FdReader> drain;
    if (c.stdoutPipe) {
        close(out[1]);
        drain.emplace(out[0]);
    }
    const Finished f = Wait(child);
    if (drain) drain->Join();
    ASSERT_TRUE(FaultMet(f)) << "the fault was never met: " << f.text;
    EXPECT_EQ(f.status, 3) << f.text;
    EXPECT_NE(f.text.find(c.names), std::string::npos) << f.text;
    EXPECT_NE(f.text.find(std::strerror(c.error)), std::string::npos) << f.text;
    EXPECT_EQ(Snapshot(dir), before) << f.text;
}

const Injected injected[] = {
    {"wav_first_write", "decode @in.dv @out.wav", "pwrite", "out.wav", 0, "out.wav"},
    {"wav_later_write", "decode @in.dv @out.wav", "pwrite", "out.wav", 2, "out.wav"},
    {"wav_full_disk", "decode @in.dv @out.wav", "pwrite", "out.wav", 2, "out.wav", ENOSPC},
    {"wav_fsync", "decode @in.dv @out.wav", "fsync", "out.wav", 0, "out.wav"},
    {"flac_write", "decode @in.dv @out.flac", "pwrite", "out.flac", 2, "out.flac"},
    {"flac_fsync", "decode @in.dv @out.flac", "fsync", "out.flac", 0, "out.flac"},
    {"aiff_write", "decode @in.dv @out.aiff", "pwrite", "out.aiff", 1, "out.aiff"},
    {"w64_fsync", "decode @in.dv @out.w64", "fsync", "out.w64", 0, "out.w64"},
    {"first_segment_fsync", "decode @tape.dv @seg.wav", "fsync", "seg.wav", 0, "seg.wav"},
    {"second_segment_write", "decode @tape.dv @seg.wav", "pwrite", "seg-002", 2, "seg-002.wav"},
    {"second_segment_fsync", "decode @tape.dv @seg.wav", "fsync", "seg-002", 0, "seg-002.wav"},
    {"pair_files_first_write", "decode @four.dv @fo.wav", "pwrite", "fo.wav", 0, "fo.wav"},
    {"pair_files_later_write", "decode @four.dv @fo.wav", "pwrite", "fo.wav", 2, "fo.wav"},
    {"pair_files_fsync", "decode @four.dv @fo.wav", "fsync", "fo.wav", 0, "fo.wav"},
    {"resampled_write", "decode @tape.dv @rs.wav --resample 44100", "pwrite", "rs.wav", 2, "rs.wav"},
    {"resampled_fsync", "decode @tape.dv @rs.wav --resample 44100", "fsync", "rs.wav", 0, "rs.wav"},
    {"json_report_write", "decode @in.dv @out.wav --report @r.json", "write", "r.json", 0, "r.json"},
    {"json_report_fsync", "decode @in.dv @out.wav --report @r.json", "fsync", "r.json", 0, "r.json"},
    {"csv_report_write", "decode @tape.dv @seg.wav --report @r.csv", "write", "r.csv", 0, "r.csv"},
    {"html_page_write", "decode @tape.dv @seg.wav --html @p.html", "write", "p.html", 0, "p.html"},
    {"html_page_fsync", "info @tape.dv --report @r.json --html @p.html", "fsync", "p.html", 0, "p.html"},
    {"info_report_write", "info @tape.dv --report @r.json", "write", "r.json", 0, "r.json", ENOSPC},
    {"info_report_fsync", "info @tape.dv --report @r.csv", "fsync", "r.csv", 0, "r.csv"},
    {"info_json_on_stdout", "info --json @tape.dv", "write", ".stdout", 0, "standard output"},
    {"info_summary_on_stdout", "info @tape.dv", "write", ".stdout", 0, "standard output"},
    {"wav_on_stdout", "decode @in.dv -", "pwrite", ".stdout", 1, "standard output"},
    {"wav_into_a_pipe", "decode @in.dv -", "write", "pipe:", 1, "standard output", EIO, nullptr, true},
    {"dv_write", "encode @in.wav @in.dv @out.dv", "write", "out.dv", 2, "out.dv"},
    {"dv_fsync", "encode @in.wav @in.dv @out.dv", "fsync", "out.dv", 0, "out.dv"},
    {"dv_on_stdout", "encode @in.wav @in.dv -", "write", ".stdout", 1, "standard output"},
    {"dv_read_from_stdin", "decode - @out.wav --report @r.json", "read", "in.dv", 1, "", EIO, "in.dv"},
};

INSTANTIATE_TEST_SUITE_P(Table, ToolInjected, testing::ValuesIn(injected),
                         [](const auto& info) { return std::string(info.param.name); });

// Every call of a kind failing in turn, until the run makes fewer calls than
// that: each run that meets the fault fails whole, whichever output the call
// was writing.
TEST(ToolInjectedSweep, EveryCallFailsWhole) {
    const fs::path dir = Scratch();
    MakeInjectionFixture(dir);
    const auto before = Snapshot(dir);
    const std::string args = "decode @tape.dv @seg.wav --report @r.json";
    for (const char* call : {"write", "pwrite", "fsync"}) {
        long after = 0;
        for (; after < 200; ++after) {
            const Finished f = Wait(Start(Words(args, dir), dir, -1, -1, FaultAt(call, "", after)));
            if (!FaultMet(f)) {
                EXPECT_EQ(f.status, 1) << f.text;
                break;
            }
            EXPECT_EQ(f.status, 3) << call << " " << after << ": " << f.text;
            EXPECT_NE(f.text.find("Input/output error"), std::string::npos) << call << " " << after << ": " << f.text;
            ASSERT_EQ(Snapshot(dir), before) << call << " " << after << ": " << f.text;
        }
        EXPECT_GT(after, 0) << call;
        EXPECT_LT(after, 200) << call;
        for (const char* name : {"seg-001.wav", "seg-002.wav", "r.json"}) {
            WriteAll(dir / name, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
        }
    }
}

// Every read of an input failing in turn: the sound file encode reads through
// libsndfile, and DV on standard input. No run that meets the fault takes it
// for the end of the input.
TEST(ToolInjectedSweep, EveryReadFailsWhole) {
    const fs::path dir = Scratch();
    MakeInjectionFixture(dir);
    const auto before = Snapshot(dir);
    struct Reads {
        const char* args;
        const char* file;  // read, and named in the message
        bool fromStdin;
    };
    for (const Reads& r : {Reads{"encode @in.wav @in.dv @out.dv", "in.wav", false},
                           Reads{"decode - @out.wav --report @r.json", "in.dv", true}}) {
        long after = 0;
        for (; after < 400; ++after) {
            const int in = r.fromStdin ? open((dir / r.file).c_str(), O_RDONLY | O_CLOEXEC) : -1;
            const Finished f = Wait(Start(Words(r.args, dir), dir, in, -1, FaultAt("read", r.file, after)));
            if (in >= 0) close(in);
            if (!FaultMet(f)) {
                EXPECT_LE(f.status, 1) << f.text;
                break;
            }
            EXPECT_EQ(f.status, 3) << r.args << " " << after << ": " << f.text;
            EXPECT_NE(f.text.find(r.fromStdin ? "standard input" : r.file), std::string::npos)
                << r.args << " " << after << ": " << f.text;
            ASSERT_EQ(Snapshot(dir), before) << r.args << " " << after << ": " << f.text;
        }
        EXPECT_GT(after, 0) << r.args;
        EXPECT_LT(after, 400) << r.args;
        for (const char* name : {"out.dv", "out.wav", "r.json"}) {
            WriteAll(dir / name, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
        }
    }
}

// A full disk, for real: a size-limited tmpfs in a mount namespace of its own,
// too small for the first segment, for the second, or for the report.
TEST(ToolFullDisk, TmpfsTooSmall) {
    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot mount a size-limited tmpfs, the full-disk cases are skipped";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace of our own (" << std::strerror(errno)
                     << "): the full-disk cases are skipped";
    }
    const fs::path dir = Scratch();
    fs::copy_file(Sample("tape-damaged.dv"), dir / "tape.dv");
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    // 4 KB blocks: the old report 1, segment 1 6, segment 2 8, the new report 7.
    for (const char* size : {"8k", "40k", "64k", "256k"}) {
        const bool fits = std::string(size) == "256k";
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()), 0)
            << std::strerror(errno);
        WriteAll(disk / "r.json", {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
        const auto before = Snapshot(disk);
        const Finished f = Wait(Start(
            {"decode", (dir / "tape.dv").string(), (disk / "seg.wav").string(), "--report", (disk / "r.json").string()},
            dir));
        if (fits) {
            EXPECT_EQ(f.status, 1) << size << ": " << f.text;
            for (const char* name : {"seg-001.wav", "seg-002.wav"}) EXPECT_TRUE(fs::exists(disk / name)) << size;
            const auto json = ReadAll(disk / "r.json");
            EXPECT_TRUE(nlohmann::json::accept(json.begin(), json.end())) << size;
        } else {
            EXPECT_EQ(f.status, 3) << size << ": " << f.text;
            EXPECT_NE(f.text.find("No space left on device"), std::string::npos) << size << ": " << f.text;
            EXPECT_EQ(Snapshot(disk), before) << size << ": " << f.text;
        }
        ASSERT_EQ(umount2(disk.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
}

// A reader that goes away before the output is written: an output error (exit
// 3, "Broken pipe"), not death by SIGPIPE, and no temporary left beside the report.
TEST(ToolPipes, ClosedEarlyIsAnOutputError) {
    const fs::path dir = Scratch();
    MakeInjectionFixture(dir);
    const auto before = Snapshot(dir);
    for (const char* args : {"decode @tape.dv - --resample 48000 --report @r.json", "decode @in.dv - --report @r.csv",
                             "encode @in.wav @in.dv - ", "info --json @tape.dv", "info @tape.dv --report @r.json"}) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        close(out[0]);
        const Child child = Start(Words(args, dir), dir, -1, out[1]);
        close(out[1]);
        const Finished f = Wait(child);
        EXPECT_EQ(f.status, 3) << args << ": " << f.text;
        EXPECT_NE(f.text.find("standard output: Broken pipe"), std::string::npos) << args << ": " << f.text;
        EXPECT_EQ(Snapshot(dir), before) << args;
    }
}

// The temporary files of a killed run of the same output go when the next run
// writes that output; those of a live process, of another output, or not of
// the exact pattern stay.
TEST(ToolOutputs, StaleTemporariesOfDeadRunsRemoved) {
    const fs::path dir = Scratch();
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in.dv");
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead), live = std::to_string(getpid());
    const std::vector<std::string> gone = {".out.wav.tessivox-" + d + "-0.part", ".out.wav.tessivox-" + d + "-17.part",
                                           ".r.json.tessivox-" + d + "-3.part"};
    const std::vector<std::string> kept = {
        ".out.wav.tessivox-" + live + "-0.part", ".other.wav.tessivox-" + d + "-0.part",
        ".out.wav.tessivox-" + d + "-x.part",    ".out.wav.tessivox-" + d + "-0.part~",
        "out.wav.tessivox-" + d + "-0.part",     ".out.wav.tessivox-" + d + ".part"};
    for (const auto& name : gone) WriteAll(dir / name, {1});
    for (const auto& name : kept) WriteAll(dir / name, {1});
    const Finished f = Wait(Start(Words("decode @in.dv @out.wav --report @r.json", dir), dir));
    EXPECT_EQ(f.status, 0) << f.text;
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// Outputs that are not files: a device takes WAV whatever its name; a FIFO
// or a device takes a two-segment decode only with --resample, and is refused
// before any audio is written otherwise; an empty name is a usage error.
TEST(ToolOutputs, SpecialOutputs) {
    const fs::path dir = Scratch();
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "one.dv");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "tape.dv");
    WriteTone(dir / "in.wav", 440, 30000);
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
    const bool nodes = mknod((dir / "null.flac").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const auto before = Snapshot(dir);

    for (const char* args : {"decode @one.dv /dev/null", "decode @tape.dv /dev/null --resample 48000"}) {
        const Finished f = Wait(Start(Words(args, dir), dir));
        EXPECT_LE(f.status, 1) << args << ": " << f.text;
    }
    if (nodes) {
        const Finished f = Wait(Start(Words("decode @one.dv @null.flac", dir), dir));
        EXPECT_EQ(f.status, 0) << f.text;
    }
    const Finished refusedDevice = Wait(Start(Words("decode @tape.dv /dev/null", dir), dir));
    EXPECT_EQ(refusedDevice.status, 3) << refusedDevice.text;
    const std::string deviceRefusal =
        "/dev/null is a device and takes one sound file, but the audio changes at frame 4";
    EXPECT_NE(refusedDevice.text.find(deviceRefusal), std::string::npos) << refusedDevice.text;

    {
        FdReader reader((dir / "fifo.wav").string());
        const Finished f = Wait(Start(Words("decode @tape.dv @fifo.wav --resample 32000", dir), dir));
        EXPECT_EQ(f.status, 1) << f.text;
        const auto bytes = reader.Join();
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 2048));
        const size_t data = head.find("data");
        ASSERT_NE(data, std::string::npos);
        // 4 frames at 32 kHz, 5 at 48 kHz (the last one cut) resampled to 32 kHz: 9 x 1280 sample
        // frames of two channels.
        EXPECT_NEAR(static_cast<double>(bytes.size() - data - 8), 9 * 1280 * 4, 64);
    }
    // Refused before anything is written: the FIFO is never opened, and nothing appears beside it.
    const int probe = open((dir / "fifo.wav").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const Finished refused = Wait(Start(Words("decode @tape.dv @fifo.wav", dir), dir));
    EXPECT_EQ(refused.status, 3) << refused.text;
    EXPECT_NE(refused.text.find("fifo.wav is a FIFO and takes one sound file, but the audio changes at frame 4 (a "
                                "second segment); nothing was written"),
              std::string::npos)
        << refused.text;
    EXPECT_NE(refused.text.find("--resample"), std::string::npos) << refused.text;
    uint8_t byte;
    EXPECT_EQ(read(probe, &byte, 1), 0);
    close(probe);
    EXPECT_EQ(Snapshot(dir), before);
    {
        // Standard input is read once: the run stops at the change and says the FIFO holds only the start.
        FdReader reader((dir / "fifo.wav").string());
        const int in = open((dir / "tape.dv").c_str(), O_RDONLY | O_CLOEXEC);
        const Finished f = Wait(Start(Words("decode - @fifo.wav", dir), dir, in));
        close(in);
        reader.Join();
        EXPECT_EQ(f.status, 3) << f.text;
        EXPECT_NE(f.text.find("it holds the audio before that frame, which is not the whole input"), std::string::npos)
            << f.text;
        EXPECT_EQ(Snapshot(dir), before);
    }

    for (const char* args : {"decode @one.dv \"\"", "decode @one.dv @out.wav --report \"\"",
                             "encode @in.wav @one.dv \"\"", "info @one.dv --report \"\""}) {
        std::vector<std::string> words = Words(args, dir);
        for (auto& w : words) {
            if (w == "\"\"") w.clear();
        }
        const Finished f = Wait(Start(words, dir));
        EXPECT_EQ(f.status, 2) << args << ": " << f.text;
        EXPECT_NE(f.text.find("an empty name names no file"), std::string::npos) << args << ": " << f.text;
    }
    EXPECT_EQ(Snapshot(dir), before);
}

// 20 GB of which only the first frames hold data, the rest a hole reading as
// zeros: the run reads it all in bounded memory, writes the frames' audio and
// counts the rest as junk. Time and peak memory are reported, not asserted.
TEST(ToolLargeInput, SparseTwentyGigabytes) {
    const fs::path dir = Scratch();
    const fs::path dv = dir / "sparse.dv";
    fs::copy_file(Sample("ntsc-48k-stereo.dv"), dv);
    std::error_code ec;
    fs::resize_file(dv, 20'000'000'000ull, ec);
    if (ec) GTEST_SKIP() << "cannot make a 20 GB sparse file here: " << ec.message();
    const auto start = std::chrono::steady_clock::now();
    const Finished f = Wait(Start({"decode", dv.string(), (dir / "out.wav").string()}, dir));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(dv);
    const long peakKb = f.usage.ru_maxrss;
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("peak_rss_kb", std::to_string(peakKb));
    std::printf("20 GB sparse input: %.1f s, peak resident memory %ld MB\n", seconds, peakKb / 1024);
    EXPECT_EQ(f.status, 1) << f.text;  // audio written; the junk makes the run not clean
    SF_INFO info{};
    EXPECT_EQ(Samples(dir / "out.wav", &info).size(), 2u * (1600 + 4 * 1602 + 1600 + 4 * 1602 + 1600));
    // The input is read into a few reused blocks: about 20 MB in the release
    // build, 65 MB under the sanitizers; twice that leaves room for a loaded machine.
    EXPECT_LT(peakKb, 128 * 1024) << "memory grows with the input";
}

// A file cut while it is read: the run reads what is left, says so, exits 1 and
// the report tells the sizes and where the input stopped being what it was.
TEST(ToolLargeInput, InputCutWhileRead) {
    const fs::path dir = Scratch();
    const fs::path dv = dir / "cut.dv";
    fs::copy_file(Sample("pal-32k-stereo.dv"), dv);
    std::error_code ec;
    fs::resize_file(dv, 4'000'000'000ull, ec);
    if (ec) GTEST_SKIP() << "cannot make a 4 GB sparse file here: " << ec.message();
    const Child child = Start({"decode", "-q", dv.string(), (dir / "out.wav").string(), "--report",
                               (dir / "r.json").string()}, dir);
    // Reading the hole takes seconds; the cut falls inside the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::resize_file(dv, 1'440'000);
    const Finished f = Wait(child);
    fs::remove(dv);
    EXPECT_EQ(f.status, 1) << f.text;
    EXPECT_NE(f.text.find("changed size while it was read"), std::string::npos) << f.text;
    const auto json = ReadAll(dir / "r.json");
    const auto report = nlohmann::json::parse(json.begin(), json.end());
    const auto& changed = report["input_changed"];
    ASSERT_TRUE(changed.is_object()) << report.dump();
    EXPECT_EQ(changed["size_at_open"], 4'000'000'000ll);
    EXPECT_EQ(changed["size_at_end"], 1'440'000);
    EXPECT_GE(changed["bytes_read"].get<int64_t>(), 1'440'000);
    EXPECT_LT(changed["bytes_read"].get<int64_t>(), 4'000'000'000ll);
    EXPECT_EQ(changed["offset"], 1'440'000);
}

}  // namespace

namespace {

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// A collection run (--out-dir) meeting a write fault: the input it hits fails
// whole and the others keep their outputs; a fault on collection.csv loses
// only the table. No temporary file is left either way.
TEST(ToolCollectionFaults, AFaultFailsWhatItHitsOnly) {
    const fs::path dir = Scratch();
    fs::create_directories(dir / "in");
    fs::copy_file(Sample("pal-32k-stereo.dv"), dir / "in" / "one.dv");
    fs::copy_file(Sample("tape-damaged.dv"), dir / "in" / "tape.dv");
    struct Case {
        const char* call;
        const char* match;
        std::set<std::string> left;
    } cases[] = {
        {"write", "tape.json", {"collection.csv", "one.wav", "one.json"}},
        {"pwrite", "tape-002", {"collection.csv", "one.wav", "one.json"}},
        {"fsync", "collection.csv", {"one.wav", "one.json", "tape-001.wav", "tape-002.wav", "tape.json"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "out");
        const Finished f =
            Wait(Start(Words("decode @in --out-dir @out", dir), dir, -1, -1, FaultAt(c.call, c.match, 0)));
        ASSERT_TRUE(FaultMet(f)) << c.match << ": " << f.text;
        EXPECT_EQ(f.status, 3) << c.match << ": " << f.text;
        EXPECT_NE(f.text.find(std::strerror(EIO)), std::string::npos) << f.text;
        EXPECT_EQ(Names(dir / "out"), c.left) << c.match << ": " << f.text;
        if (c.left.count("collection.csv")) {
            const auto csv = ReadAll(dir / "out" / "collection.csv");
            const std::string table(csv.begin(), csv.end());
            EXPECT_NE(table.find(",tape,failed,"), std::string::npos) << table;
            EXPECT_NE(table.find(",one,clean,"), std::string::npos) << table;
        }
    }
}
