#include "fuzz_support.h"

#include <climits>
#include <random>

namespace fuzz {
namespace {

// Splitmix64: fast, and the same stream on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

// Sample positions where the shuffle, the count tables and concealment have edges.
const std::vector<int32_t> Positions{0,    1,    2,    3,    44,   45,   53,   54,   1052, 1053, 1079, 1080, 1263,
                                     1264, 1295, 1296, 1451, 1452, 1579, 1580, 1599, 1600, 1619, 1895, 1896, 1943};
// 16-bit samples at the 12-bit segment edges and the invalid codes.
const std::vector<int32_t> Extremes{-32768, -32767, -32705, -32704, -32640, -32578, -32577, -16385, -16384,
                                    -513,   -512,   -511,   -257,   -256,   -255,   -2,     -1,     0,
                                    1,      255,    256,    511,    512,    513,    1023,   1024,   2047,
                                    2048,   16383,  16384,  32703,  32704,  32767};

size_t AudioDataOffset(int system, size_t index) {
    const size_t total = 2u * oracle::Geo(system).blocks * 72;
    index %= total;
    return 12000 * (index / 648) + 480 + 1280 * (index % 648 / 72) + 8 + index % 72;
}

}  // namespace

// DIF block b of a sequence: header, two subcode, three VAUX, then nine runs of
// one audio block and fifteen video blocks.
void WriteBlockIds(uint8_t* seq, int dseq, int system) {
    int video = 0;
    for (int b = 0; b < 150; ++b) {
        uint8_t* id = seq + 80 * b;
        int sct, dbn;
        if (b == 0)
            sct = 0, dbn = 0;
        else if (b < 3)
            sct = 1, dbn = b - 1;
        else if (b < 6)
            sct = 2, dbn = b - 3;
        else if ((b - 6) % 16 == 0)
            sct = 3, dbn = (b - 6) / 16;
        else
            sct = 4, dbn = video++;
        id[0] = static_cast<uint8_t>(sct << 5 | 0x1F);  // SCT, reserved bit, Arb 0xF
        id[1] = static_cast<uint8_t>(dseq << 4 | 0x07);
        id[2] = static_cast<uint8_t>(dbn);
        if (b == 0) id[3] = static_cast<uint8_t>(system << 7 | 0x3F);  // DSF
    }
}

void MutateField(const Field& f, uint8_t* p, std::minstd_rand& rng) {
    uint32_t v = 0;
    for (int k = 0; k < f.width; ++k) v = v << 8 | p[k];
    switch (rng() % 6) {
        case 0:
        case 1:
            v = f.plausible.empty() ? static_cast<uint32_t>(rng() % 16)
                                    : static_cast<uint32_t>(rng() % f.plausible.size());
            break;
        case 2:
            v += rng() % 2 ? 1 + rng() % 3 : 0u - (1 + rng() % 3);
            break;
        case 3:
            v ^= 1u << (rng() % (8 * static_cast<unsigned>(f.width)));
            break;
        case 4:
            v = static_cast<uint32_t>(rng()) << 16 ^ static_cast<uint32_t>(rng());
            break;
        default:
            v = static_cast<uint32_t>(f.plausible.size() + rng() % 64);
            break;
    }
    for (int k = f.width - 1; k >= 0; --k, v >>= 8) p[k] = static_cast<uint8_t>(v);
}

size_t HeaderBytes(const Schema& schema) {
    size_t n = 0;
    for (const Field& f : schema) n += static_cast<size_t>(f.width);
    return n;
}

Description::Description(const Schema& schema, const uint8_t* data, size_t size) : schema_(schema) {
    const size_t header = HeaderBytes(schema);
    header_.assign(header, 0);
    std::memcpy(header_.data(), data, std::min(size, header));
    size_t at = 0;
    for (const Field& f : schema) {
        offsets_.push_back(at);
        at += static_cast<size_t>(f.width);
    }
    tail_ = size > header ? data + header : data;
    tailSize_ = size > header ? size - header : 0;
}

uint32_t Description::Raw(size_t field) const {
    uint32_t v = 0;
    for (int i = 0; i < schema_[field].width; ++i) v = v << 8 | header_[offsets_[field] + static_cast<size_t>(i)];
    return v;
}

int32_t Description::Value(size_t field) const {
    const uint32_t raw = Raw(field);
    const auto& list = schema_[field].plausible;
    return raw < list.size() ? list[raw] : static_cast<int32_t>(raw);
}

Field WordField(std::vector<int32_t> plausible) { return {4, std::move(plausible)}; }

void AddFrameFields(Schema& schema) {
    for (int b = 0; b < 2; ++b) {
        for (int f = 0; f < BlockFields; ++f) {
            Field field;
            if (f == SourceHeader) field.plausible = {0x50, 0x51, 0x00, 0xFF, 0x52, 0xD0};
            if (f == AfSize) field.plausible = {20, 0, 40, 41, 63, 36, 27, 33};
            if (f == ControlHeader) field.plausible = {0x51, 0x50, 0x00, 0xFF, 0x71};
            if (f == ControlPc3) field.plausible = {0xA0, 0xF8, 0xE4, 0xFF, 0x20, 0x80, 0xA1, 0x00};
            schema.push_back(field);
        }
    }
    schema.push_back({2, {0xFFFF, 0x0000}});  // SequencePacks
    schema.push_back({4, {}});                // AudioSeed
    schema.push_back({1, {}});                // AudioStyle
    schema.push_back({2, {}});                // TailOffset
    for (int p = 0; p < Plants; ++p) {
        schema.push_back({1, {}});
        schema.push_back({1, {}});
        schema.push_back({2, Positions});
        schema.push_back({1, {}});
    }
}

std::vector<uint8_t> BuildFrame(const Description& d, size_t base, int system, const uint8_t* tail, size_t tailSize) {
    const oracle::Geometry g = oracle::Geo(system);
    std::vector<uint8_t> frame(static_cast<size_t>(g.frameBytes));
    const auto raw = [&](size_t f) { return d.Raw(base + f); };
    Rng rng(raw(AudioSeed) * 0x100000001B3u + 1);
    for (size_t i = 0; i < frame.size(); i += 8) {
        const uint64_t r = rng.Next();
        std::memcpy(frame.data() + i, &r, std::min<size_t>(8, frame.size() - i));
    }
    const uint32_t style = raw(AudioStyle) % 4;
    static constexpr uint8_t Edges[] = {0x00, 0x80, 0x7F, 0xFF, 0x08, 0x40, 0x01, 0xC0};
    for (size_t b = 0; style != 0 && b < 18u * g.sequences; ++b) {
        uint8_t* audio = frame.data() + 12000 * (b / 9) + 480 + 1280 * (b % 9) + 8;
        for (size_t k = 0; k < 72; ++k) {
            if (style == 1 && k % 2 == 0) audio[k] = (audio[k] & 1) ? 0xFF : 0x00;
            if (style == 2) audio[k] = Edges[audio[k] % 8];
            if (style == 3) audio[k] = 0;
        }
    }
    for (int s = 0; s < 2 * g.sequences; ++s) {
        WriteBlockIds(frame.data() + 12000 * s, s, system);
        for (int a = 0; a < 9; ++a) std::memset(frame.data() + 12000 * s + 480 + 1280 * a + 3, 0xFF, 5);
    }

    for (int p = 0; p < Plants; ++p) {
        const size_t at = base + FirstPlant + static_cast<size_t>(p) * PlantFields;
        const uint32_t kind = d.Raw(at + PlantKind) % 6;
        const int block = static_cast<int>(d.Raw(at + PlantBlock) & 1);
        const int run = static_cast<int>(d.Raw(at + PlantRun) % 8) + 1;
        const uint32_t position = static_cast<uint32_t>(d.Value(at + PlantPosition));
        const int cap16 = 36 * g.blocks, cap12 = 24 * g.blocks;
        for (int i = 0; i < run && kind != 0; ++i) {
            if (kind == 1 || kind == 5) {
                const int n = static_cast<int>((position + static_cast<uint32_t>(i)) % static_cast<uint32_t>(cap16));
                oracle::PutSample16(frame.data(), system, block, n, static_cast<int16_t>(kind == 1 ? -32768 : -32704));
            } else {
                const int n = static_cast<int>((position + static_cast<uint32_t>(i)) % static_cast<uint32_t>(cap12));
                uint16_t c1, c2;
                oracle::GetGroup12(frame.data(), system, block, n, &c1, &c2);
                if (kind != 3) c1 = 0x800;
                if (kind != 2) c2 = 0x800;
                oracle::PutGroup12(frame.data(), system, block, n, c1, c2);
            }
        }
    }
    for (size_t i = 0; i < tailSize; ++i) frame[AudioDataOffset(system, raw(TailOffset) + i)] = tail[i];

    const uint32_t repeat = static_cast<uint32_t>(d.Value(base + SequencePacks));
    for (int s = 0; s < 2 * g.sequences; ++s) {
        const int b = s < g.sequences ? 0 : 1;
        if (s != b * g.sequences && !(repeat >> s & 1)) continue;
        const size_t f = base + static_cast<size_t>(b) * BlockFields;
        const auto bit = [&](int field, int width) {
            return static_cast<int>(d.Raw(f + static_cast<size_t>(field)) % (1u << width));
        };
        const size_t at = 12000u * s + 480 + 1280 * (s % 2 == 0 ? 3 : 0);
        const int afSize = d.Value(f + AfSize) & 0x3F;
        oracle::WritePack(
            frame.data(), at, static_cast<uint8_t>(d.Value(f + SourceHeader)),
            static_cast<uint8_t>(bit(Lf, 1) << 7 | (1 - bit(Pc1Bit6Clear, 1)) << 6 | afSize),
            static_cast<uint8_t>(bit(Sm, 1) << 7 | bit(Chn, 2) << 5 | bit(Pa, 1) << 4 | bit(AudioMode, 4)),
            static_cast<uint8_t>((1 - bit(Pc3Bit7Clear, 1)) << 7 | bit(Ml, 1) << 6 |
                                 ((system ^ bit(OtherSystem, 1)) << 5) | bit(Stype, 5)),
            static_cast<uint8_t>(bit(Ef, 1) << 7 | bit(Tc, 1) << 6 | bit(Smp, 3) << 3 | bit(Qu, 3)));
        oracle::WritePack(frame.data(), at + 1280, static_cast<uint8_t>(d.Value(f + ControlHeader)), 0x3F, 0xCF,
                          static_cast<uint8_t>(d.Value(f + ControlPc3)), 0xFF);
    }
    return frame;
}

void AddPcmFields(Schema& schema) {
    schema.push_back({4, {}});  // PcmSeed
    schema.push_back({1, {}});  // PcmStyle
    schema.push_back({2, {}});  // PcmTailOffset
    for (int p = 0; p < PcmPlants; ++p) {
        schema.push_back({2, Positions});
        schema.push_back({1, Extremes});
    }
}

std::vector<uint8_t> BuildPcm(const Description& d, size_t base, size_t bytes, const uint8_t* tail, size_t tailSize) {
    std::vector<uint8_t> pcm(bytes);
    const size_t samples = bytes / 2;
    Rng rng(d.Raw(base + PcmSeed) * 0x100000001B3u + 7);
    const uint32_t style = d.Raw(base + PcmStyle) % 4;
    const auto put = [&](size_t i, int32_t v) {
        pcm[2 * i] = static_cast<uint8_t>(v & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8 & 0xFF);
    };
    for (size_t i = 0; i < samples; ++i) {
        const uint64_t r = rng.Next();
        int32_t v = static_cast<int16_t>(r);
        if (style == 1) v = static_cast<int32_t>(r % 1401) - 700;
        if (style == 2) v = Extremes[r % Extremes.size()];
        if (style == 3 && r % 4 == 0) v = -32768;
        put(i, v);
    }
    for (int p = 0; p < PcmPlants && samples > 0; ++p) {
        const size_t at = base + FirstPcmPlant + 2 * static_cast<size_t>(p);
        const size_t i = static_cast<uint32_t>(d.Value(at)) % samples;
        put(i, d.Raw(at + 1) < Extremes.size() ? Extremes[d.Raw(at + 1)] : static_cast<int32_t>(d.Raw(at + 1)) - 128);
    }
    for (size_t i = 0; i < tailSize && bytes > 0; ++i) pcm[(d.Raw(base + PcmTailOffset) + i) % bytes] = tail[i];
    return pcm;
}

oracle::Record ToRecord(const DV_AudioParam& p) {
    static_assert(sizeof(DV_AudioParam) == sizeof(oracle::Record));
    oracle::Record r;
    std::memcpy(r.data(), &p, sizeof p);
    return r;
}

DV_AudioParam FromRecord(const oracle::Record& r) {
    DV_AudioParam p;
    std::memcpy(&p, r.data(), sizeof p);
    return p;
}

oracle::Format ToFormat(const DVAudioFormat& f) {
    static_assert(sizeof(DVAudioFormat) == sizeof(oracle::Format));
    oracle::Format r;
    std::memcpy(r.data(), &f, sizeof f);
    return r;
}

DV_AudioParam FilledParam(uint8_t fill) {
    DV_AudioParam p;
    std::memset(&p, fill, sizeof p);
    return p;
}

void CheckBytes(const char* what, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    FUZZ_CHECK(got.size() == want.size());
    if (std::memcmp(got.data(), want.data(), got.size()) == 0) return;
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    if (diff.first == got.end()) return;
    const size_t at = static_cast<size_t>(diff.first - got.begin());
    std::fprintf(stderr, "invariant failed: %s: byte %zu is 0x%02X, expected 0x%02X\n", what, at, *diff.first,
                 *diff.second);
    std::abort();
}

void CheckAudioDec(const std::string& what, const std::vector<uint8_t>& frame, int32_t secondBlock,
                   int32_t secondChannel, uint8_t recordFill, uint8_t pcmFill,
                   const std::function<void(const oracle::Decoding&)>& observe) {
    std::vector<uint8_t> pcm(DV_AUDIO_DEC_PCM_BYTES, pcmFill);
    DV_AudioParam p = FilledParam(recordFill);
    p.second_block = secondBlock;
    p.second_channel = secondChannel;
    oracle::Record want = ToRecord(p);  // the oracle fills in what the call writes
    const oracle::Decoding d = oracle::ExpectAudioDec(frame.data(), want);
    std::vector<uint8_t> wantPcm = pcm;
    oracle::ApplyDecoding(frame.data(), d, wantPcm);
    const std::vector<uint8_t> original = frame;
    observe(d);
    CheckStatus(what.c_str(), DV_AudioDec(frame.data(), reinterpret_cast<int16_t*>(pcm.data()), &p), d.status);
    CheckRecord(what.c_str(), p, want);
    CheckBytes((what + " PCM").c_str(), pcm, wantPcm);
    CheckBytes((what + " frame").c_str(), frame, original);
}

void CheckRecord(const char* what, const DV_AudioParam& got, const oracle::Record& want) {
    const oracle::Record r = ToRecord(got);
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] != want[i]) {
            std::fprintf(stderr, "invariant failed: %s: record word %zu is %d, expected %d\n", what, i, r[i], want[i]);
            std::abort();
        }
    }
}

void CheckStatus(const char* what, int32_t got, int32_t want) {
    if (got == want) return;
    std::fprintf(stderr, "invariant failed: %s returned %d, expected %d\n", what, got, want);
    std::abort();
}

void CheckEncodedFrame(const char* what, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                       const std::vector<uint8_t>& original) {
    FUZZ_CHECK(got.size() == want.size());
    if (std::memcmp(got.data(), want.data(), got.size()) == 0) return;
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    if (diff.first == got.end()) return;
    const size_t at = static_cast<size_t>(diff.first - got.begin());
    const char* place = oracle::IsPackByte(at)    ? "an AAUX pack byte"
                        : oracle::IsAudioData(at) ? "audio data"
                                                  : "outside audio data and packs";
    std::fprintf(stderr,
                 "invariant failed: %s: frame byte %zu (%s, sequence %zu) is 0x%02X, expected 0x%02X (was 0x%02X)\n",
                 what, at, place, at / 12000, got[at], want[at], original[at]);
    std::abort();
}

Behaviour DecodingBehaviour(uint32_t kind, const uint8_t* frame, const oracle::Decoding& d) {
    Behaviour b(kind);
    b.Add(static_cast<uint32_t>(d.status), 9);
    if (d.status != 0) return b;
    const int converted = oracle::ConvertedFrames(d.system, d.layout);
    b.Add(static_cast<uint32_t>(d.layout), 5)
        .Add(static_cast<uint32_t>(d.system), 2)
        .Add(static_cast<uint32_t>(d.block), 2);
    b.Add(d.count <= 0 ? 0 : d.count < converted ? 1 : 2, 3);
    const auto pcm = oracle::Decoded(frame, d.system, d.layout, d.block);
    const size_t channels = static_cast<size_t>(oracle::ChannelsOf(d.layout));
    uint32_t inside = 0, beyond = 0, leading = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (pcm[i] != d.code) continue;
        if (static_cast<int>(i / channels) < d.count)
            ++inside;
        else
            ++beyond;
        if (i < channels) ++leading;
    }
    return b.Add(inside, 4).Add(beyond, 3).Add(leading, 2);
}

Behaviour EncodingBehaviour(uint32_t kind, const oracle::Encoding& e, const uint8_t* pcm) {
    Behaviour b(kind);
    b.Add(static_cast<uint32_t>(e.status), 8);
    if (e.status != 0) return b;
    const int capacity = 24 * oracle::Geo(e.system).blocks;
    b.Add(static_cast<uint32_t>(e.layout), 4)
        .Add(static_cast<uint32_t>(e.system), 2)
        .Add(static_cast<uint32_t>(e.block), 2);
    b.Add(e.count <= 0 ? 0 : e.count < capacity ? 1 : 2, 3);
    uint32_t invalid = 0, clamped = 0;
    const size_t samples = oracle::PcmBytesRead(e) / 2;
    for (size_t i = 0; i < samples; ++i) {
        const auto x = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        if (x == INT16_MIN)
            ++invalid;
        else if (x < -32577)
            ++clamped;
    }
    return b.Add(invalid, 3).Add(clamped, 3);
}

void RunOnceOrTwice(bool twoThreads, const std::function<void()>& f) {
    if (!twoThreads) {
        f();
        return;
    }
    std::thread other(f);
    f();
    other.join();
}

void ExpectLockFree(int32_t arg) {
    std::thread([arg] { CheckStatus("DV_AudioInit", DV_AudioInit(arg), 0); }).join();
}

}  // namespace fuzz
