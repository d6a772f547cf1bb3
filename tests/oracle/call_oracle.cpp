#include "oracle/call_oracle.h"

#include <algorithm>

namespace oracle {
namespace {

constexpr int MaxTable[6] = {1620, 1489, 1080, 1944, 1786, 1296};

int32_t Wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)); }

// channels * samples * 2 in the 32-bit field.
int32_t PcmBytes(int32_t channels, int32_t samples) {
    return static_cast<int32_t>(static_cast<uint32_t>(channels) * static_cast<uint32_t>(samples) * 2u);
}

// 0 when CHN names 12-bit audio with an AUDIO MODE other than 0, 1, 2.
int ChannelsOf(const Record& r) {
    if (r[Chn] == 0) return r[Pa] != 0 ? 1 : 2;
    if (r[AudioMode] == 0) return 2;
    return r[AudioMode] == 1 || r[AudioMode] == 2 ? 1 : 0;
}

void ReadPackInto(const uint8_t* frame, size_t at, Record& r) {
    const SourcePack p = ParseSourcePack(frame, at);
    r[AfSize] = p.af_size;
    r[Lf] = p.lf;
    r[AudioMode] = p.audio_mode;
    r[Pa] = p.pa;
    r[Chn] = p.chn;
    r[Sm] = p.sm;
    r[Stype] = p.stype;
    r[System] = p.system;
    r[Ml] = p.ml;
    r[Qu] = p.qu;
    r[Smp] = p.smp;
    r[Tc] = p.tc;
    r[Ef] = p.ef;
    const int index = p.smp + 3 * p.system;
    r[MaxSamplesWord] = index < 6 ? MaxTable[index] : 0;
    r[SamplesWord] = index < 6 ? MinSamplesAt(index) + p.af_size : 0;
}

int Capacity16(int system) { return 36 * Geo(system).blocks; }
int Capacity12(int system) { return 24 * Geo(system).blocks; }

}  // namespace

int MinSamplesAt(int index) { return index >= 0 && index < 6 ? MinSamples[index / 3][index % 3] : -1; }
int MaxSamplesAt(int index) { return index >= 0 && index < 6 ? MaxTable[index] : -1; }

SourcePack ParseSourcePack(const uint8_t* frame, size_t at) {
    const uint8_t pc1 = frame[at + 4], pc2 = frame[at + 5], pc3 = frame[at + 6], pc4 = frame[at + 7];
    SourcePack p;
    p.lf = pc1 / 128;
    p.af_size = pc1 % 64;
    p.sm = pc2 / 128;
    p.chn = pc2 / 32 % 4;
    p.pa = pc2 / 16 % 2;
    p.audio_mode = pc2 % 16;
    p.ml = pc3 / 64 % 2;
    p.system = pc3 / 32 % 2;
    p.stype = pc3 % 32;
    p.ef = pc4 / 128;
    p.tc = pc4 / 64 % 2;
    p.smp = pc4 / 8 % 8;
    p.qu = pc4 % 8;
    return p;
}

Speed ControlSpeed(const uint8_t* frame, size_t sourceAt, int system) {
    const size_t at = sourceAt + 1280;
    if (frame[at + 3] != 0x51) return Speed::Refused;
    const uint8_t pc3 = frame[at + 6];
    if (pc3 == 0xA0 || pc3 == (system == 0 ? 0xF8 : 0xE4)) return Speed::Normal;
    return pc3 == 0xFF ? Speed::NoInformation : Speed::Refused;
}

int ExpectAudioInfo(const uint8_t* frame, Record& first, Record& second) {
    const auto fill = [&](size_t at, Record& r) {
        ReadPackInto(frame, at, r);
        if (const int c = ChannelsOf(r); c != 0) r[ChannelsWord] = c;
        r[BytesWord] = PcmBytes(r[ChannelsWord], r[SamplesWord]);
    };
    if (frame[4323] != 0x50) return 2;
    fill(4320, first);
    const Speed firstSpeed = ControlSpeed(frame, 4320, first[System]);
    if (firstSpeed == Speed::Refused) return 5;
    const size_t at = SourcePackAt(first[System], 1);
    if (frame[at + 3] != 0x50) return 2;
    fill(at, second);
    const Speed secondSpeed = ControlSpeed(frame, at, second[System]);
    if (secondSpeed == Speed::Refused) return 5;
    if (secondSpeed == Speed::NoInformation && firstSpeed == Speed::NoInformation) return 5;
    return 0;
}

Decoding ExpectAudioDec(const uint8_t* frame, Record& r) {
    Decoding d;
    if (frame[4323] != 0x50) {
        r[SamplesWord] = 0;
        r[BytesWord] = 0;
        d.status = 2;
        return d;
    }
    const int system = frame[4326] / 32 % 2;
    r[System] = system;
    const int block = r[SecondBlockWord] != 0 ? 1 : 0;
    const size_t at = SourcePackAt(system, block);
    if (block == 1 && (frame[at + 3] != 0x50 || frame[at + 6] / 32 % 2 != system)) {
        d.status = 2;
        return d;
    }
    ReadPackInto(frame, at, r);
    const int channels = ChannelsOf(r);
    if (channels == 0) {
        d.status = 6;
        return d;
    }
    if (r[Chn] == 0 && r[Pa] == 0 && block == 1) {
        d.status = 8;
        return d;
    }
    r[ChannelsWord] = channels;
    r[BytesWord] = PcmBytes(channels, r[SamplesWord]);
    if (ControlSpeed(frame, at, system) != Speed::Normal) {
        d.status = 5;
        return d;
    }
    if (r[Chn] == 0)
        d.layout = r[Pa] == 0 ? Layout::Stereo16 : Layout::Mono16;
    else if (r[AudioMode] == 0)
        d.layout = Layout::Pair12;
    else
        d.layout = r[AudioMode] == 2 && r[SecondChannelWord] == 1 ? Layout::Second12 : Layout::First12;
    d.block = block;
    d.system = system;
    d.count = std::min(r[SamplesWord], ConvertedFrames(system, d.layout));
    d.code = static_cast<int16_t>(r[Qu] != 0 ? -32704 : -32768);
    return d;
}

Decoding ExpectDecodeAudio(const Format& f) {
    Decoding d;
    d.system = f[FSystem] != 0 ? 1 : 0;
    const int channel = f[FChannel];
    if (f[FFourChannel] == 0 && f[FIndependent] == 0) {
        d.layout = Layout::Stereo16;
    } else if (f[FFourChannel] == 0 || f[FIndependent] == 0) {
        if (channel != 0 && channel != 1) {
            d.status = 6;
            return d;
        }
        d.layout = f[FFourChannel] == 0 ? Layout::Mono16 : Layout::Pair12;
        d.block = channel;
    } else {
        if (channel < 0 || channel > 3) {
            d.status = 6;
            return d;
        }
        d.layout = channel % 2 == 0 ? Layout::First12 : Layout::Second12;
        d.block = channel / 2;
    }
    d.count = std::min(f[FSamples], ConvertedFrames(d.system, d.layout));
    d.code = static_cast<int16_t>(f[FQuantization] == 1 ? -32704 : -32768);
    return d;
}

void ApplyDecoding(const uint8_t* frame, const Decoding& d, std::vector<uint8_t>& pcm) {
    if (d.status == 5) std::fill(pcm.begin(), pcm.begin() + std::min<size_t>(pcm.size(), 4320), 0);
    if (d.status != 0) return;
    const auto samples = Expected(frame, d.system, d.layout, d.block, d.count, d.code);
    for (size_t i = 0; i < samples.size() && 2 * i + 1 < pcm.size(); ++i) {
        pcm[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
}

Encoding ExpectEncodeAudio(const Format& f) {
    Encoding e;
    if (f[FFourChannel] != 0 && f[FFourChannel] != 1) {
        e.status = 7;
        return e;
    }
    e.system = f[FSystem] != 0 ? 1 : 0;
    const int ind = f[FIndependent], ch = f[FChannel];
    if (f[FFourChannel] == 0) {
        e.layout = ind == 0 ? EncLayout::Stereo16 : EncLayout::Mono16;
        e.block = ind == 1 && ch == 1 ? 1 : 0;
        e.count = Capacity16(e.system);
    } else if (ind == 0) {
        e.layout = EncLayout::Pair12;
        e.block = ch == 1 ? 1 : 0;
        e.count = Capacity12(e.system);
    } else {
        e.layout = EncLayout::First12;
        e.block = ind == 1 && ch >= 2 ? 1 : 0;
        e.count = std::clamp(f[FSamples], 0, Capacity12(e.system));
    }
    return e;
}

Encoding ExpectAudioEnc(Record& r) {
    Encoding e;
    if ((r[Qu] != 0 && r[Qu] != 1) || r[Smp] < 0 || r[Smp] > 2) {
        e.status = 7;
        return e;
    }
    e.system = r[System] != 0 ? 1 : 0;
    const bool two = r[ChannelsWord] == 2;
    if (r[Qu] == 0) {
        e.layout = two ? EncLayout::Stereo16 : EncLayout::Mono16;
        e.count = Capacity16(e.system);
    } else {
        e.layout = two ? EncLayout::Pair12 : EncLayout::First12;
        e.count = two ? Capacity12(e.system) : std::clamp(r[SamplesWord], 0, Capacity12(e.system));
    }
    r[AfSize] = Wrapped(int64_t{r[SamplesWord]} - MinSamplesAt(r[Smp] + 3 * e.system));
    r[Lf] = 1;
    r[Sm] = 0;
    r[Stype] = 0;
    r[Ml] = 1;
    r[Tc] = 1;
    r[Ef] = 1;
    // The second channel block's arrangement stays in the record.
    r[Chn] = r[Qu];
    r[Pa] = two && r[Qu] == 0 ? 0 : 1;
    r[AudioMode] = two && r[Qu] == 0 ? 1 : 15;
    return e;
}

size_t PcmBytesRead(const Encoding& e) {
    if (e.status != 0) return 0;
    const bool pairs = e.layout == EncLayout::Stereo16 || e.layout == EncLayout::Pair12;
    return (pairs ? 4u : 2u) * static_cast<size_t>(e.count);
}

void ApplyEncoding(const Encoding& e, const uint8_t* pcm, std::vector<uint8_t>& frame) {
    if (e.status != 0) return;
    const auto in = [&](int i) { return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8); };
    const auto through16 = [](int16_t x) { return x == INT16_MIN ? static_cast<int16_t>(-32767) : x; };
    for (int n = 0; n < e.count; ++n) {
        switch (e.layout) {
            case EncLayout::Stereo16:
                PutSample16(frame.data(), e.system, 0, n, through16(in(2 * n)));
                PutSample16(frame.data(), e.system, 1, n, through16(in(2 * n + 1)));
                break;
            case EncLayout::Mono16:
                PutSample16(frame.data(), e.system, e.block, n, through16(in(n)));
                break;
            case EncLayout::Pair12:
                PutGroup12(frame.data(), e.system, e.block, n, Compress12(in(2 * n)), Compress12(in(2 * n + 1)));
                break;
            case EncLayout::First12:
                PutGroup12(frame.data(), e.system, e.block, n, Compress12(in(n)), 0);
                break;
        }
    }
}

std::array<uint8_t, 5> EncodedSourcePack(const Record& request, int block) {
    const int system = request[System] != 0 ? 1 : 0;
    const int64_t afSize = int64_t{request[SamplesWord]} - MinSamplesAt(request[Smp] + 3 * system);
    // PC2 by quantisation, channel count and channel block.
    const bool two = request[ChannelsWord] == 2;
    static constexpr uint8_t Pc2[2][2][2] = {{{0x12, 0x1F}, {0x00, 0x01}}, {{0x31, 0x3F}, {0x30, 0x3F}}};
    return {0x50, static_cast<uint8_t>(0xC0 | (afSize & 0x3F)), Pc2[request[Qu]][two][block],
            static_cast<uint8_t>(system == 0 ? 0xC0 : 0xE0),
            static_cast<uint8_t>(0xC0 + 8 * request[Smp] + request[Qu])};
}

void ApplyEncodedPacks(const Record& request, std::vector<uint8_t>& frame) {
    const Geometry g = Geo(request[System] != 0 ? 1 : 0);
    for (int s = 0; s < 2 * g.sequences; ++s) {
        const size_t at = 12000u * s + 480u + 1280u * (s % 2 == 0 ? 3 : 0);
        const auto source = EncodedSourcePack(request, s < g.sequences ? 0 : 1);
        WritePack(frame.data(), at, source[0], source[1], source[2], source[3], source[4]);
        WritePack(frame.data(), at + 1280, 0x51, 0x3F, 0xCF, 0xA0, 0xFF);
    }
}

bool IsPackByte(size_t frameOffset) {
    const size_t seq = frameOffset / 12000, inSeq = frameOffset % 12000;
    const size_t source = 480 + 1280 * (seq % 2 == 0 ? 3 : 0);
    for (size_t start : {source, source + 1280}) {
        if (inSeq >= start + 3 && inSeq < start + 8) return true;
    }
    return false;
}

}  // namespace oracle
