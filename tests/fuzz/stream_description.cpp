#include "stream_description.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "format/sample_counts.h"
#include "oracle/dv_oracle.h"

namespace fuzz::stream {
namespace {

Schema MakeHeaderSchema() {
    Schema s(HeaderFields);
    s[StartPhase] = {1, {0, 1, 2, 3, 4}};
    return s;
}

Schema MakeRecordSchema() {
    Schema s(RecordFields);
    s[System] = {1, {0, 1}};
    s[Arrangement] = {1, {Stereo16, Mono16, Pair12, First12, Four12, TwoMono16}};
    s[Smp] = {1, {0, 1, 2}};
    s[SampleDelta] = {1, {0, -100, 100, -1, 1, -2, 2, -20, 20}};
    s[AudioStyle] = {1, {0, 1, 2, 3, 4}};
    s[Flags] = {1, {3, 2, 1, 0}};  // bit 0 LF, bit 1 EF
    s[Repeat] = {1, {1, 2, 5, 10, 16, 32, 64, 3}};
    s[PacksLost] = {2, {0, 0xFFFF, 0x5555, 0x0001, 0xAAAA, 0x0020, 0x0040, 0x0FFE, 0x003E}};
    s[DamageKind] = {1, {}};
    s[DamageSequences] = {2, {0x0001, 0x000F, 0x0555, 0xFFFF, 0x0020, 0x0FC0, 0x03E0, 0x0002}};
    s[DamageValue] = {1, {3, 7, 0, 1, 2, 15, 4, 5}};
    s[DropoutKind] = {1, {}};
    s[DropoutSequences] = {2, {0x5555, 0x0008, 0xFFFF, 0x0001, 0xAAAA, 0x0C00}};
    s[Cut] = {2, {0, 480, 481, 20000, 60000, 1, 80, 12000, -1, 482}};
    s[JunkAfter] = {2, {0, 1000, 80, 1, 479, 480, 12000, 65535}};
    s[JunkByte] = {1, {0x00, 0xFF, 0x1F, 0x42, 0x3F, 0x07}};
    s[PokeAt] = {2, {}};
    s[PokeValue] = {1, {}};
    return s;
}

constexpr int Rates[3] = {48000, 44100, 32000};

// Sample frames before frame n at the rate's nominal counts (525/60: pairs of
// 30000/1001 Hz fields, so 48 kHz runs 1600, 1602, 1602, 1602, 1602).
int64_t Nominal(int system, int rate, int64_t n) {
    return system == 0 ? 2 * (n * rate * 1001 / 60000) : n * rate / 25;
}

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// `channels` interleaved channels of sample frames `first`.. in the record's style.
std::vector<int16_t> Pcm(int style, int channels, int samples, int64_t first, int rate, int salt) {
    static constexpr int16_t Extremes[] = {-32768, 32767, -32767, -32704, -32705, -32640, 0, -1, 1, 32704};
    std::vector<int16_t> pcm(static_cast<size_t>(2 * 1944), 0);
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int64_t n = first + i;
            const double tone = 8000 * std::sin(2 * M_PI * 1000.0 * (c + 1 + 2 * salt) * static_cast<double>(n) / rate);
            const uint64_t r = Mix(static_cast<uint64_t>(n * 4 + c + 1) * 0x9E3779B97F4A7C15u);
            int16_t v = static_cast<int16_t>(std::lround(tone));
            if (style == 1) v = static_cast<int16_t>(r);
            if (style == 2) v = 0;
            if (style == 3 && r % 7 == 0) v = -32768;
            if (style == 4) v = Extremes[r % std::size(Extremes)];
            pcm[static_cast<size_t>(i * channels + c)] = v;
        }
    }
    return pcm;
}

// The audio DIF block of a frame DIF sequence that carries its source pack.
size_t PackBlock(int sequence) {
    return 12000u * static_cast<size_t>(sequence) + 480 + 1280 * (sequence % 2 == 0 ? 3 : 0);
}

void SetBits(uint8_t& b, int mask, int value) { b = static_cast<uint8_t>((b & ~mask) | (value & mask)); }

struct Frame {
    std::vector<uint8_t> bytes;
    int system;
};

Frame Encode(const Description& d, int64_t index, int phase, int64_t& at) {
    const int system = d.Value(System) & 1;
    const int arrangement = static_cast<int>(static_cast<uint32_t>(d.Value(Arrangement)) % Arrangements);
    const bool twelve = arrangement == Pair12 || arrangement == First12 || arrangement == Four12;
    int smp = static_cast<int>(static_cast<uint32_t>(d.Value(Smp)) % 3);
    const oracle::Geometry g = oracle::Geo(system);
    Frame f{std::vector<uint8_t>(static_cast<size_t>(g.frameBytes), 0), system};
    uint8_t* frame = f.bytes.data();
    for (int s = 0; s < 2 * g.sequences; ++s) {
        WriteBlockIds(frame + 12000 * s, s, system);
        for (int a = 0; a < 9; ++a) std::memset(frame + 12000 * s + 480 + 1280 * a + 3, 0xFF, 5);
    }

    const int32_t delta = d.Raw(SampleDelta) < RecordSchema()[SampleDelta].plausible.size()
                              ? d.Value(SampleDelta)
                              : static_cast<int8_t>(static_cast<uint8_t>(d.Raw(SampleDelta)));
    const int channels = arrangement == Mono16 || arrangement == First12 ? 1 : 2;
    const int style = static_cast<int>(static_cast<uint32_t>(d.Value(AudioStyle)) % 5);
    DV_AudioParam p{};
    int32_t status = DV_AUDIO_OK + 1;
    for (int attempt = 0; attempt < 2 && status != DV_AUDIO_OK; ++attempt, smp = 2) {
        const int rate = Rates[smp];
        const int64_t k = index + (system == 0 ? phase : 0);
        const int nominal = static_cast<int>(Nominal(system, rate, k + 1) - Nominal(system, rate, k));
        const auto table = static_cast<size_t>(tessivox::SampleTableIndex(smp, system));
        const int most = std::min(tessivox::MaxSamples[table], twelve ? 24 * g.blocks : 36 * g.blocks);
        const int samples = std::clamp(nominal + delta, tessivox::MinSamples[table], most);
        const std::vector<int16_t> pcm = Pcm(style, channels, samples, at, rate, 0);
        p = DV_AudioParam{};
        p.system = system;
        p.qu = twelve ? 1 : 0;
        p.smp = smp;
        p.samples = samples;
        p.channels = channels;
        status = DV_AudioEnc(frame, pcm.data(), &p);
        if (status != DV_AUDIO_OK) continue;
        at += samples;
        if (arrangement == Four12) {
            const std::vector<int16_t> second = Pcm(style, 2, samples, at - samples, rate, 1);
            DVAudioFormat fmt{};
            fmt.system = system;
            fmt.quantization = 1;
            fmt.four_channel = 1;
            fmt.channel = 1;
            fmt.samples = samples;
            DVEncodeAudio(frame, second.data(), &fmt);
            for (int s = g.sequences; s < 2 * g.sequences; ++s) SetBits(frame[PackBlock(s) + 5], 0x0F, 0x00);
        }
        if (arrangement == TwoMono16) {
            for (int s = 0; s < 2 * g.sequences; ++s) SetBits(frame[PackBlock(s) + 5], 0x10, 0x10);
        }
    }

    const int flags = d.Value(Flags);
    const uint32_t damage = static_cast<uint32_t>(d.Value(DamageKind)) % Damages;
    const uint32_t damaged = static_cast<uint32_t>(d.Value(DamageSequences));
    const int value = d.Value(DamageValue);
    const uint32_t lost = static_cast<uint32_t>(d.Value(PacksLost));
    for (int s = 0; s < 2 * g.sequences; ++s) {
        uint8_t* pack = frame + PackBlock(s);
        if (pack[3] == 0x50) {
            SetBits(pack[4], 0x80, (flags & 1) << 7);
            SetBits(pack[7], 0x80, (flags >> 1 & 1) << 7);
        }
        if (damaged >> s & 1) {
            switch (damage) {
                case SetSmp: SetBits(pack[7], 0x38, value << 3); break;
                case OtherSystem: pack[6] ^= 0x20; break;
                case SetChn: SetBits(pack[5], 0x60, value << 5); break;
                case SetAudioMode: SetBits(pack[5], 0x0F, value); break;
                case SetAfSize: SetBits(pack[4], 0x3F, value); break;
                case ControlLost: pack[1280 + 3] = 0xFF; break;
                case FlipPa: pack[5] ^= 0x10; break;
                case SetLf: SetBits(pack[4], 0x80, value << 7); break;
                default: break;
            }
        }
        if (lost >> s & 1) pack[3] = pack[1280 + 3] = 0xFF;
    }

    const uint32_t dropout = static_cast<uint32_t>(d.Value(DropoutKind)) % Dropouts;
    const uint32_t dropped = static_cast<uint32_t>(d.Value(DropoutSequences));
    for (int s = 0; dropout != NoDropout && s < 2 * g.sequences; ++s) {
        if (!(dropped >> s & 1)) continue;
        for (int a = 0; a < 9; ++a) {
            uint8_t* data = frame + 12000 * s + 480 + 1280 * a + 8;
            for (int i = 0; i < 72; i += dropout == Groups800 ? 3 : 2) {
                if (dropout == Groups800) {
                    data[i] = data[i + 1] = 0x80;
                    data[i + 2] = 0x00;
                } else {
                    const uint16_t word = dropout == Fill8000 ? 0x8000 : dropout == Fill0000 ? 0x0000 : 0xFFFF;
                    data[i] = static_cast<uint8_t>(word >> 8);
                    data[i + 1] = static_cast<uint8_t>(word);
                }
            }
        }
    }
    if (const uint32_t poke = d.Raw(PokeAt); poke != 0) {
        frame[static_cast<size_t>(poke) * f.bytes.size() >> 16] = static_cast<uint8_t>(d.Raw(PokeValue));
    }
    const int32_t cut = d.Value(Cut);
    if (cut == -1) f.bytes.pop_back();
    if (cut > 0 && static_cast<size_t>(cut) < f.bytes.size()) f.bytes.resize(static_cast<size_t>(cut));
    return f;
}

}  // namespace

const Schema& HeaderSchema() {
    static const Schema s = MakeHeaderSchema();
    return s;
}

const Schema& RecordSchema() {
    static const Schema s = MakeRecordSchema();
    return s;
}

size_t HeaderSize() { return sizeof Magic + fuzz::HeaderBytes(HeaderSchema()); }
size_t RecordSize() { return fuzz::HeaderBytes(RecordSchema()); }

bool IsDescription(const uint8_t* data, size_t size) {
    return size >= sizeof Magic && std::memcmp(data, Magic, sizeof Magic) == 0;
}

std::vector<uint8_t> Expand(const uint8_t* data, size_t size) {
    if (!IsDescription(data, size)) return {data, data + size};
    const Description header(HeaderSchema(), data + sizeof Magic, size - sizeof Magic);
    const int phase = static_cast<int>(static_cast<uint32_t>(header.Value(StartPhase)) % 5);
    std::vector<uint8_t> out;
    int64_t frames = 0, at = 0;
    for (size_t offset = HeaderSize(); offset + RecordSize() <= size && frames < MaxFrames; offset += RecordSize()) {
        const Description d(RecordSchema(), data + offset, RecordSize());
        const int repeat = std::clamp(d.Value(Repeat), 1, MaxFrames);
        for (int r = 0; r < repeat && frames < MaxFrames; ++r) {
            const Frame f = Encode(d, frames++, phase, at);
            out.insert(out.end(), f.bytes.begin(), f.bytes.end());
            const auto junk = static_cast<size_t>(std::max(0, d.Value(JunkAfter)));
            out.insert(out.end(), junk, static_cast<uint8_t>(d.Value(JunkByte)));
        }
    }
    return out;
}

Writer::Writer(int startPhase) {
    bytes_.assign(Magic, Magic + sizeof Magic);
    bytes_.push_back(static_cast<uint8_t>(startPhase));
}

Writer& Writer::Frame() {
    bytes_.insert(bytes_.end(), RecordSize(), 0);
    return *this;
}

Writer& Writer::Set(RecordField field, int32_t value) {
    const Field& f = RecordSchema()[field];
    const auto it = std::find(f.plausible.begin(), f.plausible.end(), value);
    uint32_t raw = static_cast<uint32_t>(value);
    if (it != f.plausible.end()) {
        raw = static_cast<uint32_t>(it - f.plausible.begin());
    } else if (value >= 0 && static_cast<size_t>(value) < f.plausible.size()) {
        std::abort();  // a raw value below the list's size names a list entry
    }
    size_t at = bytes_.size() - RecordSize();
    for (int i = 0; i < field; ++i) at += static_cast<size_t>(RecordSchema()[static_cast<size_t>(i)].width);
    for (int k = f.width - 1; k >= 0; --k, raw >>= 8) bytes_[at + static_cast<size_t>(k)] = static_cast<uint8_t>(raw);
    return *this;
}

}  // namespace fuzz::stream
