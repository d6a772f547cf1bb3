// The tool under faults, run as a child process: each case gives the exit
// status, the message, and what is on disk afterwards. A failed run leaves its
// directory exactly as it found it; an interrupted one leaves nothing that
// looks finished; concurrent runs leave one whole result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sndfile.h>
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
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Sample(const char* name) { return std::string(TESSIVOX_SAMPLES) + "/" + name; }

fs::path Scratch() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(TESSIVOX_SCRATCH) / info->test_suite_name() / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

// Starts the tool with `args`; stdin and stdout from the given descriptors
// (-1: /dev/null for stdin, a file for stdout), stderr to a file.
Child Start(const std::vector<std::string>& args, const fs::path& dir, int in = -1, int out = -1) {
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
        alone[run] = ReadAll(dir / out);
    }
    ASSERT_FALSE(alone[0].empty());
    ASSERT_NE(alone[0], alone[1]);

    const std::string out = std::string("shared") + OutExt(command);
    for (int round = 0; round < 3; ++round) {
        runTogether({0, 1}, {out, out});
        const auto result = ReadAll(dir / out);
        EXPECT_TRUE(result == alone[0] || result == alone[1]) << "a torn output of " << result.size() << " bytes";
        EXPECT_TRUE(Parts(dir).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolConcurrent, testing::Values(Command::Encode, Command::Decode),
                         [](const auto& info) { return std::string(Name(info.param)); });

// Reads everything from `fd` on a thread while the tool runs.
struct Drain {
    std::vector<uint8_t> bytes;
    std::thread thread;
    explicit Drain(int fd)
        : thread([this, fd] {
              uint8_t buf[65536];
              ssize_t n;
              while ((n = read(fd, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
              close(fd);
          }) {}
    std::vector<uint8_t> Join() {
        thread.join();
        return bytes;
    }
};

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
        Drain drain(out[0]);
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
    EXPECT_LT(peakKb, 512 * 1024) << "memory grows with the input";
}

}  // namespace
