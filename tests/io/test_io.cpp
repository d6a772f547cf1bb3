// The stream layer's inputs and outputs: DV bytes out of containers, sound files
// by extension with their metadata, outputs that appear only when complete, and
// resampling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stream/input/input_chunks.h"
#include "stream/pipelines/tessivox_stream.h"
#include "io/container_chunks.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tessivox::stream;

using testfiles::ReadAll;
using testfiles::Sample;
using testfiles::Scratch;

// Appends what each call gives until Read returns 0, so short reads do no harm. The chunk must be
// above 0: a read into an empty buffer gives 0 and would end the loop at once.
std::vector<uint8_t> ReadInput(DvInput& in, size_t chunk) {
    std::vector<uint8_t> bytes, buf(chunk);
    while (size_t n = in.Read(buf.data(), buf.size())) bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    return bytes;
}

// A container's packets, each checked to be a whole frame, joined.
std::vector<uint8_t> ReadPackets(DvInput& in, size_t frame) {
    std::vector<uint8_t> bytes;
    DvInput::Packet p;
    // The bytes are copied out before the next call, so nothing here depends on how long a
    // packet's data pointer stays good. A wrong size is recorded with EXPECT, since gtest's ASSERT
    // macros need a function that returns void, and the joining goes on.
    while (in.NextPacket(p)) {
        EXPECT_EQ(p.size, frame);
        EXPECT_TRUE(p.hold);
        bytes.insert(bytes.end(), p.data, p.data + p.size);
    }
    return bytes;
}

// Names are sorted because directory_iterator promises no order. Dot files are listed too, which
// is how the tests see a temporary file that is still in the directory.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs f and gives the kind of the StreamError it throws, with its text in message. An exception
// of another type passes through and fails the test by itself, and without a StreamError message
// stays as it was.
ErrorKind KindOf(const std::function<void()>& f, std::string* message) {
    try {
        f();
    } catch (const StreamError& e) {
        *message = e.what();
        return e.Kind();
    }
    // The return below merely satisfies the signature. The failure is already recorded here, so a
    // test that expects ErrorKind::Output still fails when nothing was thrown.
    ADD_FAILURE() << "no StreamError";
    return ErrorKind::Output;
}

// One way of muxing a sample. Where kind and cutKind differ, the test of the cut file expects the
// container's own bytes back instead of the DV stream.
struct ContainerCase {
    const char* name;
    const char* muxOption;  // "" or "--type1"
    const char* extension;
    const char* kind;
    const char* cutKind;  // a QuickTime file cut before its index (written last) is scanned as raw DV
};

class DvInputContainers : public testing::TestWithParam<ContainerCase> {};

// The DV video packets carry whole DIF frames: read back, the byte stream is the raw file.
TEST_P(DvInputContainers, GiveTheRawDifStream) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const auto c = GetParam();
    const fs::path dir = Scratch();
    // One sample of each system, because the frame sizes differ: 120000 bytes for NTSC and 144000
    // for PAL.
    for (const char* sample : {"ntsc-48k-stereo.dv", "pal-32k-stereo.dv"}) {
        // The extension is added to the whole sample name, as in "ntsc-48k-stereo.dv.avi", so the
        // two samples get separate files in the one directory.
        const std::string out = (dir / (std::string(sample) + c.extension)).string();
        const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + c.muxOption + " " + Sample(sample) + " " + out;
        ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
        auto in = DvInput::Open(out);
        EXPECT_EQ(in->Kind(), c.kind);
        // The hint is the size of the container file, headers and index included, not the length
        // of the DV stream inside it.
        EXPECT_EQ(in->SizeHint(), static_cast<int64_t>(fs::file_size(out)));
        // 7001 divides neither frame size, so reads end inside frames and one that crosses into
        // the next packet must lose or repeat nothing.
        EXPECT_EQ(ReadInput(*in, 7001), ReadAll(Sample(sample))) << sample;
        // Read as packets, each is one frame where the demuxer put it.
        auto packets = DvInput::Open(out);
        ASSERT_TRUE(packets->HasPackets());
        // The first letter of the sample name picks the frame size: 'p' for PAL gives 144000,
        // otherwise 120000. A fresh DvInput is used because the byte reads have taken the first
        // one to its end.
        EXPECT_EQ(ReadPackets(*packets, sample[0] == 'p' ? 144000 : 120000), ReadAll(Sample(sample))) << sample;
        EXPECT_FALSE(packets->Changed());
    }
}

// A file cut inside its last DV packet still gives the bytes of that packet up
// to the cut, so the partial frame is found and reported, not silently dropped.
// One that cannot be opened without its index is read whole, as raw DV.
TEST_P(DvInputContainers, CutInsideTheLastFrameGivesItsBytes) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const auto c = GetParam();
    const fs::path dir = Scratch();
    const std::vector<uint8_t> raw = ReadAll(Sample("pal-32k-stereo.dv"));
    const size_t frame = 144000, frames = raw.size() / frame;
    const std::string whole = (dir / (std::string("whole") + c.extension)).string();
    const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + c.muxOption + " " + Sample("pal-32k-stereo.dv") + " " + whole;
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
    std::vector<uint8_t> file = ReadAll(whole);
    // 60000 bytes is less than one 144000-byte frame. Whatever follows the last packet uses up
    // part of the cut and the rest comes out of the frame: with 1000 trailing bytes the frame
    // would lose 59000. The bounds checked below hold as long as that trailer is shorter than the
    // cut.
    file.resize(file.size() - 60000);
    const std::string cut = (dir / (std::string("cut") + c.extension)).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    auto in = DvInput::Open(cut);
    EXPECT_EQ(in->Kind(), c.cutKind);
    const std::vector<uint8_t> got = ReadInput(*in, 7001);
    // Scanned as raw DV, the input hands over the cut file byte for byte, container headers
    // included, so it is compared with the file and not with the sample.
    if (in->Kind() != c.kind) {
        EXPECT_EQ(got, file);
        return;
    }
    // Together the two bounds say that part of the last frame came through: it was neither dropped
    // nor filled up to full length. The upper bound also keeps the comparison below inside raw,
    // hence ASSERT.
    ASSERT_GT(got.size(), (frames - 1) * frame);
    ASSERT_LT(got.size(), frames * frame);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), raw.begin()));
}

// The two AVI forms share extension and kind and differ in the mux option alone. The names become
// part of the test names, where gtest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Muxed, DvInputContainers,
                         testing::Values(ContainerCase{"avi_type2", "", ".avi", "AVI", "AVI"},
                                         ContainerCase{"avi_type1", "--type1", ".avi", "AVI", "AVI"},
                                         ContainerCase{"mov", "", ".mov", "QuickTime", "QuickTime, scanned as raw DV"},
                                         ContainerCase{"mkv", "", ".mkv", "Matroska", "Matroska"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A container's packets are demuxed on a thread of their own: the frames reach
// the search in stream order, each held where the demuxer put it after the
// source is gone, and a source given up early stops its thread, also one
// waiting on a pipe whose writer has stalled.
TEST(ContainerThreads, PacketsDemuxedAheadInStreamOrderAndStoppedWhenGivenUp) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    const std::vector<uint8_t> raw = ReadAll(Sample("pal-32k-stereo.dv"));
    const std::string mkv = (dir / "ahead.mkv").string();
    const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + Sample("pal-32k-stereo.dv") + " " + mkv;
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
    // Declared before the chunk source that is built on it by reference, so that it is also
    // destroyed after it.
    auto in = DvInput::Open(mkv);
    auto chunks = ChunksOf(*in);
    std::vector<Chunk> frames;
    for (Chunk c; chunks->Next(c);) {
        ASSERT_EQ(c.kind, ChunkKind::Frame);
        frames.push_back(c);
    }
    // The source goes before the frames are compared, so the copies kept in the vector must hold
    // their bytes alive on their own.
    chunks.reset();
    // A fatal failure inside a helper returns from the helper alone. This wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(containerchunks::ExpectFramesOf(frames, raw));
    ASSERT_NO_FATAL_FAILURE(containerchunks::GiveUpAfterOneChunk(mkv));

    const std::vector<uint8_t> file = ReadAll(mkv);
    // Standard input belongs to the whole test process, so the old descriptor is kept and put back
    // at the end for the tests that follow.
    const int saved = dup(STDIN_FILENO);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::mutex m;
    std::condition_variable cv;
    // Shared by the two threads and guarded by m. The feeder waits on the flag and not on the bare
    // signal, so a notification sent before it starts to wait is not lost.
    bool done = false;
    std::thread feeder([&] {
        // Half the file, then nothing until the reader has given up.
        for (size_t at = 0; at < file.size() / 2;) {
            // A write may take fewer bytes than offered, so the position moves on by what was
            // taken. It blocks while the pipe is full, which is why the feeding needs its own
            // thread.
            const ssize_t n = write(fds[1], file.data() + at, std::min<size_t>(4096, file.size() / 2 - at));
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return done; });
        // The write end stays open until the reader has been given up. Closed earlier, it would
        // give the reader an end of file, and the stalled wait would not be tested.
        close(fds[1]);
    });
    // After the copy to descriptor 0 the original read end is closed, leaving standard input as
    // the test's one read descriptor on the pipe.
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    {
        auto piped = DvInput::Open("-");
        EXPECT_EQ(piped->Kind(), "Matroska");
        // At the end of this scope the chunk source is destroyed first, then the input. Both must
        // finish while the pipe is silent but open: the feeder is released only afterwards, so a
        // teardown that waited for more bytes would hang here.
        auto stalled = ChunksOf(*piped);
        Chunk c;
        ASSERT_TRUE(stalled->Next(c));
    }
    {
        // Setting the flag under the lock keeps the change from falling between the feeder's test
        // of it and its going to sleep, where the notification would be missed.
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_one();
    feeder.join();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

TEST(DvInput, RawFileAndStandardInput) {
    const std::string path = Sample("pal-32k-stereo.dv");
    auto raw = DvInput::Open(path);
    EXPECT_EQ(raw->Kind(), "raw DV");
    EXPECT_EQ(raw->SizeHint(), static_cast<int64_t>(fs::file_size(path)));
    EXPECT_EQ(ReadInput(*raw, 5), ReadAll(path));
    // Asking for no bytes gives 0 and needs no buffer.
    EXPECT_EQ(raw->Read(nullptr, 0), 0u);
}

// A file cut or grown while it is read is read to its end as it then is, and
// the change is told with the sizes and where the bytes stopped being those of
// the open.
TEST(DvInput, FileThatChangesWhileRead) {
    const fs::path dir = Scratch();
    struct Case {
        const char* name;
        int64_t sizeAfter;  // the size the file is given after the first read
    };
    const std::vector<uint8_t> sample = ReadAll(Sample("pal-32k-stereo.dv"));
    const auto size = static_cast<int64_t>(sample.size());
    // The cut at 300000 leaves two whole frames (288000 bytes) and 12000 bytes of the third. The
    // grown file gets one more frame's length, which resize_file fills with zeros. The last case
    // is resized to the size it already has and must not count as changed.
    for (const Case c : {Case{"cut", 300000}, Case{"grown", size + 144000}, Case{"same", size}}) {
        const fs::path path = dir / (std::string(c.name) + ".dv");
        fs::copy_file(Sample("pal-32k-stereo.dv"), path);
        auto in = DvInput::Open(path.string());
        // The first 200000 bytes are read before the resize. That is below the shortest new size,
        // so the reading position still lies inside the file afterwards. The loop is there because
        // a read may give fewer bytes than asked.
        std::vector<uint8_t> first(200000);
        size_t got = 0;
        while (got < first.size()) got += in->Read(first.data() + got, first.size() - got);
        fs::resize_file(path, static_cast<uintmax_t>(c.sizeAfter));
        const std::vector<uint8_t> rest = ReadInput(*in, 65536);
        const auto read = static_cast<int64_t>(got + rest.size());
        EXPECT_EQ(read, c.sizeAfter) << c.name;
        const auto change = in->Changed();
        if (c.sizeAfter == size) {
            EXPECT_FALSE(change) << c.name;
            continue;
        }
        // The report is dereferenced below, so its absence has to stop the test here.
        ASSERT_TRUE(change) << c.name;
        // The report keeps the old size beside the new one: for the cut file atOpen is the
        // sample's size, while read and atEnd are both 300000.
        EXPECT_EQ(change->atOpen, size) << c.name;
        EXPECT_EQ(change->read, c.sizeAfter) << c.name;
        EXPECT_EQ(change->atEnd, c.sizeAfter) << c.name;
    }
}

// Standard input holding a container is demuxed like the file, except
// QuickTime, whose index may come after the samples: it is scanned as raw DV.
TEST(DvInput, ContainerOnStandardInput) {
    if (!ContainersSupported()) GTEST_SKIP() << "built without libavformat";
    const fs::path dir = Scratch();
    const std::string raw = Sample("ntsc-48k-stereo.dv");
    struct Case {
        const char* extension;
        const char* kind;
    };
    for (const Case c : {Case{".avi", "AVI"}, Case{".mkv", "Matroska"}, Case{".mov", "QuickTime, scanned as raw DV"}}) {
        const std::string file = (dir / (std::string("in") + c.extension)).string();
        const std::string mux = std::string(TESSIVOX_MUX_DV) + " " + raw + " " + file;
        ASSERT_EQ(std::system(mux.c_str()), 0) << mux;
        const int saved = dup(STDIN_FILENO);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A pipe holds a limited amount, so writing the whole container before anything reads
        // would block for good. The thread feeds it while the test reads.
        std::thread feeder([&] {
            const std::vector<uint8_t> bytes = ReadAll(file);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t n = write(fds[1], bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            // With the write end closed the reader gets its end of file; without this the reads
            // below would not finish.
            close(fds[1]);
        });
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        std::vector<uint8_t> got;
        std::string kind;
        {
            auto in = DvInput::Open("-");
            kind = in->Kind();
            // Demuxed containers are read by packets of one NTSC frame, 120000 bytes each. An
            // input that offers no packets, as expected of the scanned one, is read as plain
            // bytes.
            got = in->HasPackets() ? ReadPackets(*in, 120000) : ReadInput(*in, 65536);
        }
        // Putting the old standard input back closes the test's last read end of the pipe before
        // the join, so the feeder cannot stay blocked on a full pipe.
        dup2(saved, STDIN_FILENO);
        close(saved);
        feeder.join();
        EXPECT_EQ(kind, c.kind) << c.extension;
        const std::vector<uint8_t> frames = ReadAll(raw);
        if (std::string(c.kind) == "QuickTime, scanned as raw DV") {
            // The scanned input gives the container's bytes with its headers around the DV, so the
            // sample is looked for as one unbroken run inside them.
            EXPECT_NE(std::search(got.begin(), got.end(), frames.begin(), frames.end()), got.end()) << c.extension;
        } else {
            EXPECT_EQ(got, frames) << c.extension;
        }
        // A file behind standard input can seek, so even QuickTime is demuxed.
        const int file_fd = open(file.c_str(), O_RDONLY);
        ASSERT_GE(file_fd, 0);
        // The file takes the place of standard input in the same way as the pipe did, with the old
        // descriptor kept and put back once the input is gone.
        const int kept = dup(STDIN_FILENO);
        dup2(file_fd, STDIN_FILENO);
        close(file_fd);
        {
            auto in = DvInput::Open("-");
            // The expected kind is the text before the comma: "QuickTime, scanned as raw DV" gives
            // "QuickTime". "AVI" has no comma, so find gives npos and the whole string is kept.
            EXPECT_EQ(in->Kind(), std::string(c.kind).substr(0, std::string(c.kind).find(',')));
            EXPECT_EQ(ReadPackets(*in, 120000), frames) << c.extension;
        }
        dup2(kept, STDIN_FILENO);
        close(kept);
    }
}

TEST(DvInput, RefusesWhatIsNotAReadableStream) {
    const fs::path dir = Scratch();
    const std::string fakeAvi = (dir / "fake.avi").string();
    // The marks of an AVI file with no usable content behind them. It holds zero bytes, so its
    // length is taken with sizeof, which counts 28 bytes including the closing zero; the
    // comparison at the end uses the same count.
    const char fake[] = "RIFF\x10\0\0\0AVI LIST not really";
    std::ofstream(fakeAvi).write(fake, sizeof fake);
    const std::string wav = (dir / "tone.wav").string();
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.string(), "is a directory"},
        {(dir / "missing.dv").string(), "No such file"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(KindOf([&] { DvInput::Open(c.path); }, &message), ErrorKind::Input) << c.path;
        // The expected words may stand anywhere in the message, so the text around them can change
        // without breaking the test.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A container libavformat cannot open is scanned for DIF frames, and says why.
    std::string message;
    if (!ContainersSupported()) {
        // Without libavformat the AVI marks lead to an error, not to a scan for frames.
        EXPECT_EQ(KindOf([&] { DvInput::Open(fakeAvi); }, &message), ErrorKind::Input);
        EXPECT_NE(message.find("built without libavformat"), std::string::npos) << message;
        return;
    }
    auto in = DvInput::Open(fakeAvi);
    EXPECT_EQ(in->Kind(), "AVI, scanned as raw DV");
    EXPECT_NE(in->Note().find("cannot open " + fakeAvi + " as AVI"), std::string::npos) << in->Note();
    // The bytes looked at to recognise the container must come back too, from the first one on.
    EXPECT_EQ(ReadInput(*in, 7), std::vector<uint8_t>(fake, fake + sizeof fake));
}

// Interleaved samples that climb steeply and wrap at 16 bits: 0, 7919, 15838, 23758, 31677, then
// 39596, which wraps to -25940. Neighbours differ widely, so swapped channels or shifted frames
// show up in a comparison.
std::vector<int16_t> Ramp(int channels, int64_t frames) {
    std::vector<int16_t> s(static_cast<size_t>(channels * frames));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7919 + i / 3);
    return s;
}

struct FormatCase {
    const char* extension;
    int major;
};

// Runs once for each extension. The plain tests that share the suite name do not use this class.
class AudioFiles : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFiles, FormatByExtensionAppearsOnlyOnCommit) {
    const auto c = GetParam();
    const fs::path dir = Scratch();
    AudioFileRequest request;
    request.path = (dir / (std::string("out") + c.extension)).string();
    request.channels = 3;
    request.sampleRate = 32000;
    request.bext = {"DV tape 7", "tessivox", "", "2004-05-06", "07:08:09", 3200ull * 86399,
                    "A=PCM,F=32000,W=16,M=4ch,T=DV 625/50\r\n"};
    request.tags = {{"TITLE", "tape 7"}, {"DV_SYSTEM", "625/50"}};
    const auto pcm = Ramp(3, 5000);
    {
        AudioFileWriter w(request, {});
        w.Write(pcm.data(), 2000);
        // The pointer counts samples and the length counts frames: 2000 frames of three channels
        // were written, so the next piece starts at sample 6000.
        w.Write(pcm.data() + 3 * 2000, 3000);
        EXPECT_FALSE(fs::exists(request.path));
        // Before the commit the directory holds one hidden ".part" file and nothing under the
        // final name. The count is an ASSERT because the next lines index the listing.
        ASSERT_EQ(Listing(dir).size(), 1u);
        EXPECT_EQ(Listing(dir)[0].front(), '.');
        EXPECT_NE(Listing(dir)[0].find(".part"), std::string::npos);
        w.Commit();
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{std::string("out") + c.extension});

    SF_INFO info{};
    SNDFILE* f = sf_open(request.path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // WAV: a RIFF WAVE (RF64 only past 4 GB); three channels take WAVE_FORMAT_EXTENSIBLE.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major == SF_FORMAT_WAV ? SF_FORMAT_WAVEX : c.major);
    if (c.major == SF_FORMAT_WAV) {
        const auto bytes = ReadAll(request.path);
        // Bytes 4 to 7 between the two marks hold the RIFF size and are left out.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4) + std::string(bytes.begin() + 8, bytes.begin() + 12),
                  "RIFFWAVE");
    }
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.samplerate, 32000);
    // The buffer below is sized from what was written, while the read asks for info.frames, so a
    // longer file must stop the test before it runs past the buffer.
    ASSERT_EQ(info.frames, 5000);
    std::vector<int16_t> back(pcm.size());
    sf_readf_short(f, back.data(), info.frames);
    EXPECT_EQ(back, pcm);
    if (c.major == SF_FORMAT_WAV) {
        SF_BROADCAST_INFO bext{};
        ASSERT_EQ(sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_STREQ(bext.description, "DV tape 7");
        // The date and time fields have fixed widths of 10 and 8 characters with no closing zero,
        // so their lengths are given instead of reading them as C strings.
        EXPECT_EQ(std::string(bext.origination_date, 10), "2004-05-06");
        EXPECT_EQ(std::string(bext.origination_time, 8), "07:08:09");
        EXPECT_EQ(bext.time_reference_low + (uint64_t{bext.time_reference_high} << 32), 3200ull * 86399);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test and lets more text follow the given history.
        EXPECT_EQ(std::string(bext.coding_history).rfind("A=PCM,F=32000,W=16,M=4ch,T=DV 625/50\r\n", 0), 0u);
    }
    if (c.major == SF_FORMAT_FLAC) {
        EXPECT_STREQ(sf_get_string(f, SF_STR_TITLE), "tape 7");
    }
    sf_close(f);
}

// ".AIF" covers both the short form and capitals. The name skips the leading dot, which gtest does
// not accept in test names.
INSTANTIATE_TEST_SUITE_P(Extensions, AudioFiles,
                         testing::Values(FormatCase{".wav", SF_FORMAT_WAV}, FormatCase{".flac", SF_FORMAT_FLAC},
                                         FormatCase{".aiff", SF_FORMAT_AIFF}, FormatCase{".AIF", SF_FORMAT_AIFF},
                                         FormatCase{".w64", SF_FORMAT_W64}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

TEST(AudioFiles, WithoutCommitNothingIsLeft) {
    const fs::path dir = Scratch();
    std::ofstream(dir / "before.wav") << "an older file";
    const auto pcm = Ramp(2, 100);
    // The first name has no file yet and must not gain one; the second has an older file that must
    // survive. The listing is therefore the same after both.
    for (const char* name : {"new.wav", "before.wav"}) {
        AudioFileRequest request;
        request.path = (dir / name).string();
        {
            AudioFileWriter w(request, {});
            w.Write(pcm.data(), 100);
        }
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"before.wav"}) << name;
    }
    // "an older file" is 13 characters, so the size shows that the old content is still there.
    EXPECT_EQ(ReadAll((dir / "before.wav").string()).size(), 13u);
}

// Each refusal leaves the path exactly as it was.
TEST(AudioFiles, RefusedOutputs) {
    const fs::path dir = Scratch();
    const fs::path input = dir / "in.dv";
    std::ofstream(input) << "dv bytes";
    fs::create_symlink(input, dir / "link.wav");
    // A hard link is the input itself under an unrelated name. Comparing path text, or resolving
    // links, cannot find that out; the identity of the file has to be compared.
    fs::create_hard_link(input, dir / "hard.wav");
    fs::create_symlink(dir / "nowhere", dir / "dangling.wav");
    fs::create_directory(dir / "dir.wav");
    std::ofstream(dir / "ro.wav") << "read-only";
    // Renaming another file over this one needs write permission on the directory, not on the
    // file, so the mode alone would not stop a replacement. The refusal has to come from a check.
    fs::permissions(dir / "ro.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"in.dv", "unknown sound file type"},
        {"link.wav", "will not write over the input"},
        {"hard.wav", "will not write over the input"},
        {"dangling.wav", "symbolic link to nothing"},
        {"dir.wav", "is a directory"},
        {"ro.wav", "read-only"},
        {"nodir/x.wav", "cannot create a file in"},
    };
    // Taken after the setup, so a temporary file left by a refused writer would show as a
    // difference.
    const auto before = Listing(dir);
    for (const auto& c : cases) {
        std::string message;
        AudioFileRequest request;
        request.path = (dir / c.name).string();
        EXPECT_EQ(KindOf([&] { AudioFileWriter w(request, {input.string()}); }, &message), ErrorKind::Output) << c.name;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // Apart from the unknown type, CheckOutputPath must refuse the same paths with the same
        // words as the writer, so a path can be checked before any audio is written.
        if (std::string(c.message) != "unknown sound file type") {
            std::string checked;
            EXPECT_EQ(KindOf([&] { CheckOutputPath(request.path, {input.string()}); }, &checked), ErrorKind::Output);
            EXPECT_EQ(checked, message);
        }
    }
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(ReadAll(input.string()).size(), 8u);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_TRUE(fs::is_directory(dir / "dir.wav"));
}

// A symlink to an output that is not an input is followed: the file it names is
// replaced and the link stays.
TEST(AudioFiles, SymlinkedOutputReplacesItsTarget) {
    const fs::path dir = Scratch();
    fs::create_directory(dir / "store");
    std::ofstream(dir / "store" / "take.wav") << "older take";
    fs::create_symlink(dir / "store" / "take.wav", dir / "take.wav");
    AudioFileRequest request;
    request.path = (dir / "take.wav").string();
    const auto pcm = Ramp(2, 10);
    AudioFileWriter w(request, {});
    w.Write(pcm.data(), 10);
    w.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "take.wav"));
    // file_size follows the link, so equal sizes show that it still leads to the file in the
    // store.
    EXPECT_EQ(fs::file_size(dir / "store" / "take.wav"), fs::file_size(dir / "take.wav"));
    // Ten stereo frames of 16 bits are 40 bytes, and a WAV header comes on top. The older content
    // was 10 bytes, so the new file is in place.
    EXPECT_GT(fs::file_size(dir / "store" / "take.wav"), 40u);
}

// A name decided at the end gets the same checks; a refused one leaves the
// file as it was and the temporary file goes with the writer.
TEST(AudioFiles, CommitUnderAnotherName) {
    const fs::path dir = Scratch();
    std::ofstream(dir / "ro.wav") << "read-only";
    fs::permissions(dir / "ro.wav", fs::perms::owner_read);
    const auto pcm = Ramp(1, 10);
    AudioFileRequest request;
    request.path = (dir / "take-001.wav").string();
    request.channels = 1;
    // The first name is refused because the file there is read-only, the second because a .flac
    // name does not fit a file begun as WAV.
    for (const char* name : {"ro.wav", "take.flac"}) {
        std::string message;
        EXPECT_EQ(KindOf(
                      [&] {
                          // The writer lives inside the lambda, so the exception from Commit
                          // destroys it, and its temporary file with it, before the directory is
                          // listed.
                          AudioFileWriter w(request, {});
                          w.Write(pcm.data(), 10);
                          w.Commit((dir / name).string());
                      },
                      &message),
                  ErrorKind::Output);
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"ro.wav"}) << name << ": " << message;
    }
    AudioFileWriter w(request, {});
    w.Write(pcm.data(), 10);
    w.Commit((dir / "take.wav").string());
    // The name in the request, take-001.wav, does not appear: the file goes straight to the name
    // given to Commit.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"ro.wav", "take.wav"}));
}

TEST(AtomicOutput, RemovesItsTemporaryFileOnlyWhenNotCommitted) {
    const fs::path dir = Scratch();
    const std::string path = (dir / "out.dv").string();
    {
        AtomicOutput out(path, {});
        out.Write("abc", 3);
        EXPECT_EQ(Listing(dir).size(), 1u);
        // Position 0 means the working path starts with this text: a hidden file in the output's
        // own directory, so putting it in place stays within one file system.
        EXPECT_EQ(out.WorkingPath().find(dir.string() + "/.out.dv."), 0u);
    }
    EXPECT_TRUE(Listing(dir).empty());
    {
        AtomicOutput out(path, {});
        out.Write("abcd", 4);
        out.Commit();
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"out.dv"});
    EXPECT_EQ(fs::file_size(path), 4u);
    // Replaced, the file keeps its permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    {
        AtomicOutput out(path, {});
        out.Write("ef", 2);
        out.Commit();
    }
    // Two bytes and not four: the new content replaces the old file as a whole instead of
    // overwriting its beginning.
    EXPECT_EQ(fs::file_size(path), 2u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Resampler, KeepsToneAndLength) {
    struct Case {
        double in, out;
    } cases[] = {{32000, 48000}, {48000, 44100}, {44100, 48000}};
    for (const auto& c : cases) {
        const int64_t frames = static_cast<int64_t>(c.in);  // one second
        // Two interleaved channels, the right one the negative of the left, so a channel that is
        // mixed, swapped or delayed against the other breaks the sample-by-sample check below.
        std::vector<int16_t> tone(static_cast<size_t>(2 * frames));
        for (int64_t i = 0; i < frames; ++i) {
            tone[2 * i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / c.in)));
            tone[2 * i + 1] = static_cast<int16_t>(-tone[2 * i]);
        }
        Resampler r(2, c.in, c.out);
        std::vector<int16_t> out;
        // Blocks of 1777 frames do not divide the second evenly: at 32000 Hz, 18 blocks cover
        // 31986 frames and the last has 14. State has to carry over from block to block, or the
        // joins would disturb the tone.
        for (int64_t at = 0; at < frames; at += 1777) {
            const auto part = r.Process(tone.data() + 2 * at, std::min<int64_t>(1777, frames - at));
            out.insert(out.end(), part.begin(), part.end());
        }
        // The resampler still holds the end of the signal after the last block. Without the flush
        // the output could fall short of the expected length.
        const auto tail = r.Flush();
        out.insert(out.end(), tail.begin(), tail.end());
        const int64_t got = static_cast<int64_t>(out.size() / 2);
        // One second goes in, so the number of frames that come out is the output rate itself,
        // give or take two.
        EXPECT_NEAR(got, c.out, 2) << c.in << " -> " << c.out;
        int crossings = 0, peak = 0;
        for (int64_t i = 1; i < got; ++i) {
            // Counts rises through zero on the left channel, one per cycle, so a second of 1000 Hz
            // gives about 1000. A tone at the wrong pitch would miss that even with the right
            // length.
            if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
            // Widened to int first, so the absolute value of -32768 fits.
            peak = std::max(peak, std::abs(int{out[2 * i]}));
            EXPECT_EQ(out[2 * i], -out[2 * i + 1]) << i;
        }
        EXPECT_NEAR(crossings, 1000, 2);
        EXPECT_NEAR(peak, 12000, 200);
    }
}

}  // namespace
