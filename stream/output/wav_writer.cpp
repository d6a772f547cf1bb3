#include "stream/output/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "stream/output/atomic_output.h"

namespace tessivox::stream {
namespace {

constexpr uint32_t Unknown32 = 0xFFFFFFFF;
constexpr size_t JunkBody = 28;   // a ds64 chunk without a table
constexpr size_t BextFixed = 602;  // the bext fields before CodingHistory
constexpr int16_t NoLoudness = 0x7FFF;

class Bytes {
public:
    void Tag(const char* four) { bytes_.insert(bytes_.end(), four, four + 4); }
    void U16(uint32_t v) {
        for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Text(const std::string& s, size_t size) {
        const size_t n = std::min(size, s.size());
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        bytes_.insert(bytes_.end(), size - n, 0);
    }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    std::vector<uint8_t>& Get() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Hundredths, as bext stores loudness; 0x7FFF where the audio gives no value.
int16_t Centi(double v) {
    if (!std::isfinite(v)) return NoLoudness;
    return static_cast<int16_t>(std::clamp(std::lround(v * 100), -32768L, 32766L));
}

// CodingHistory padded to an even size, so that every chunk stays word-aligned.
size_t HistoryBytes(const BroadcastInfo& b) { return (b.codingHistory.size() + 2) & ~size_t{1}; }

size_t FmtBody(int channels) { return channels <= 2 ? 16 : 40; }

}  // namespace

std::string UniqueOriginatorReference() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[16];
    std::strftime(when, sizeof when, "%Y%m%d%H%M%S", &utc);
    std::random_device random;
    const uint64_t bits = (uint64_t{random()} << 32) ^ random();
    char reference[40];
    std::snprintf(reference, sizeof reference, "TSV%s-%014llX", when,
                  static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFFFull));
    return reference;
}

WavWriter::WavWriter(AtomicOutput& out, int channels, int sampleRate, const BroadcastInfo& bext)
    : out_(out), channels_(channels), sampleRate_(sampleRate), bext_(bext), streaming_(!out.Seekable()) {
    if (bext_.originatorReference.empty()) bext_.originatorReference = UniqueOriginatorReference();
    const std::vector<uint8_t> header = Header(nullptr, 0);
    Put(header.data(), header.size());
}

// Positioned writes where the file can be rewritten, so the writer never
// depends on the descriptor's own offset.
void WavWriter::Put(const void* data, size_t size) {
    if (streaming_) {
        out_.Write(data, size);
    } else {
        out_.WriteAt(data, size, pos_);
    }
    pos_ += static_cast<int64_t>(size);
}

std::vector<uint8_t> WavWriter::Header(const Loudness* loudness, uint64_t dataBytes) const {
    const uint32_t blockAlign = 2 * static_cast<uint32_t>(channels_);
    const size_t fmt = FmtBody(channels_);
    const size_t bext = BextFixed + HistoryBytes(bext_);
    const size_t head = 12 + (streaming_ ? 0 : 8 + JunkBody) + 8 + fmt + 8 + bext + (streaming_ ? 0 : 8 + 16) + 8;
    const uint64_t riff = head - 8 + dataBytes;
    const bool rf64 = !streaming_ && riff > rf64Above_;

    Bytes b;
    b.Tag(rf64 ? "RF64" : "RIFF");
    b.U32(streaming_ || rf64 ? Unknown32 : static_cast<uint32_t>(riff));
    b.Tag("WAVE");
    if (!streaming_) {
        b.Tag(rf64 ? "ds64" : "JUNK");
        b.U32(JunkBody);
        if (rf64) {
            b.U64(riff);
            b.U64(dataBytes);
            b.U64(static_cast<uint64_t>(frames_));
            b.U32(0);
        } else {
            b.Zeros(JunkBody);
        }
    }

    b.Tag("fmt ");
    b.U32(static_cast<uint32_t>(fmt));
    b.U16(channels_ <= 2 ? 1 : 0xFFFE);
    b.U16(static_cast<uint32_t>(channels_));
    b.U32(static_cast<uint32_t>(sampleRate_));
    b.U32(static_cast<uint32_t>(sampleRate_) * blockAlign);
    b.U16(blockAlign);
    b.U16(16);
    if (channels_ > 2) {
        // Independent pairs: no speaker position is claimed.
        static constexpr uint8_t PcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.U16(22);
        b.U16(16);
        b.U32(0);
        b.Raw(PcmSubformat, sizeof PcmSubformat);
    }

    b.Tag("bext");
    b.U32(static_cast<uint32_t>(bext));
    b.Text(bext_.description, 256);
    b.Text(bext_.originator, 32);
    b.Text(bext_.originatorReference, 32);
    b.Text(bext_.originationDate, 10);
    b.Text(bext_.originationTime, 8);
    b.U32(static_cast<uint32_t>(bext_.timeReference));
    b.U32(static_cast<uint32_t>(bext_.timeReference >> 32));
    b.U16(streaming_ ? 1 : 2);
    b.Zeros(64);  // UMID
    if (streaming_) {
        b.Zeros(10);
    } else {
        const Loudness l = loudness ? *loudness : LoudnessMeter::Unmeasured();
        for (double v : {l.integrated, l.range, l.truePeak, l.maxMomentary, l.maxShortTerm}) {
            b.U16(static_cast<uint16_t>(loudness ? Centi(v) : NoLoudness));
        }
    }
    b.Zeros(180);
    b.Text(bext_.codingHistory, HistoryBytes(bext_));

    if (!streaming_) {
        b.Tag("MD5 ");
        b.U32(16);
        b.Raw(md5Value_.data(), md5Value_.size());
    }
    b.Tag("data");
    b.U32(streaming_ || rf64 ? Unknown32 : static_cast<uint32_t>(dataBytes));
    return std::move(b.Get());
}

void WavWriter::Write(const int16_t* interleaved, int64_t sampleFrames) {
    if (sampleFrames <= 0) return;
    const size_t samples = static_cast<size_t>(sampleFrames) * static_cast<size_t>(channels_);
    const void* bytes = interleaved;
    if constexpr (std::endian::native != std::endian::little) {
        swapped_.resize(2 * samples);
        for (size_t i = 0; i < samples; ++i) {
            const auto v = static_cast<uint16_t>(interleaved[i]);
            swapped_[2 * i] = static_cast<uint8_t>(v);
            swapped_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        bytes = swapped_.data();
    }
    Put(bytes, 2 * samples);
    if (!streaming_) md5_.Add(bytes, 2 * samples);
    frames_ += sampleFrames;
}

void WavWriter::KeepChannels(int keep, const std::function<void(const int16_t*, int64_t)>& rewritten) {
    if (streaming_ || keep >= channels_ || keep < 1) return;
    const int64_t from = static_cast<int64_t>(Header(nullptr, 0).size());
    const int was = channels_;
    channels_ = keep;
    const int64_t to = static_cast<int64_t>(Header(nullptr, 0).size());
    md5_.Finish();
    // The header shrinks with the frames, so every block is read before any
    // write reaches it.
    constexpr int64_t Block = 1 << 16;
    std::vector<int16_t> in(static_cast<size_t>(Block * was)), kept(static_cast<size_t>(Block * keep));
    for (int64_t done = 0; done < frames_; done += Block) {
        const int64_t n = std::min(Block, frames_ - done);
        const size_t size = static_cast<size_t>(n * was) * 2;
        const ssize_t got = pread(out_.Fd(), in.data(), size, from + done * was * 2);
        if (got != static_cast<ssize_t>(size)) out_.Fail("cannot read back " + out_.Name(), got < 0 ? errno : EIO);
        for (int64_t i = 0; i < n; ++i) {
            for (int c = 0; c < keep; ++c) kept[static_cast<size_t>(i * keep + c)] = in[static_cast<size_t>(i * was + c)];
        }
        out_.WriteAt(kept.data(), static_cast<size_t>(n * keep) * 2, to + done * keep * 2);
        md5_.Add(kept.data(), static_cast<size_t>(n * keep) * 2);
        if (rewritten) rewritten(kept.data(), n);
    }
    if (ftruncate(out_.Fd(), to + frames_ * keep * 2) != 0) out_.Fail("cannot shorten " + out_.Name(), errno);
}

void WavWriter::Finish(const Loudness& loudness) {
    if (streaming_) return;
    const std::vector<uint8_t> md5 = md5_.Finish();
    std::copy(md5.begin(), md5.end(), md5Value_.begin());
    const std::vector<uint8_t> header = Header(&loudness, static_cast<uint64_t>(frames_) * 2 * channels_);
    out_.WriteAt(header.data(), header.size(), 0);
}

}  // namespace tessivox::stream
