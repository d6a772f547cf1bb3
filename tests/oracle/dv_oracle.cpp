#include "oracle/dv_oracle.h"

#include <random>

namespace oracle {

Geometry Geo(int system) {
    return system == 0 ? Geometry{5, 45, 60000, 120000} : Geometry{6, 54, 72000, 144000};
}

static size_t BlockOf(int system, int n) {
    const Geometry g = Geo(system);
    const int s = (n / 3 + 2 * (n % 3)) % g.sequences;
    const int a = 3 * (n % 3) + (n % g.blocks) / (3 * g.sequences);
    return 12000u * s + 480u + 1280u * a;
}

size_t Sample16Offset(int system, int n) { return BlockOf(system, n) + 8 + 2 * (n / Geo(system).blocks); }
size_t Group12Offset(int system, int n) { return BlockOf(system, n) + 8 + 3 * (n / Geo(system).blocks); }

static uint8_t* BlockStart(uint8_t* frame, int system, int block) { return frame + block * Geo(system).secondBlock; }
static const uint8_t* BlockStart(const uint8_t* frame, int system, int block) {
    return frame + block * Geo(system).secondBlock;
}

void PutSample16(uint8_t* frame, int system, int block, int n, int16_t value) {
    uint8_t* p = BlockStart(frame, system, block) + Sample16Offset(system, n);
    p[0] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    p[1] = static_cast<uint8_t>(value & 0xFF);
}

int16_t GetSample16(const uint8_t* frame, int system, int block, int n) {
    const uint8_t* p = BlockStart(frame, system, block) + Sample16Offset(system, n);
    return static_cast<int16_t>(p[0] * 256 + p[1]);
}

void PutGroup12(uint8_t* frame, int system, int block, int n, uint16_t first, uint16_t second) {
    uint8_t* p = BlockStart(frame, system, block) + Group12Offset(system, n);
    p[0] = static_cast<uint8_t>(first >> 4);
    p[1] = static_cast<uint8_t>(second >> 4);
    p[2] = static_cast<uint8_t>((first & 15) * 16 + (second & 15));
}

void GetGroup12(const uint8_t* frame, int system, int block, int n, uint16_t* first, uint16_t* second) {
    const uint8_t* p = BlockStart(frame, system, block) + Group12Offset(system, n);
    *first = static_cast<uint16_t>(p[0] * 16 + p[2] / 16);
    *second = static_cast<uint16_t>(p[1] * 16 + p[2] % 16);
}

// Segment table: first code, first sample, step.
struct Segment {
    int code, sample, step;
};
static constexpr Segment Segments[16] = {
    {0x000, 0, 1},       {0x100, 256, 1},     {0x200, 512, 2},     {0x300, 1024, 4},
    {0x400, 2048, 8},    {0x500, 4096, 16},   {0x600, 8192, 32},   {0x700, 16384, 64},
    {0x800, -32704, 64}, {0x900, -16352, 32}, {0xA00, -8176, 16},  {0xB00, -4088, 8},
    {0xC00, -2044, 4},   {0xD00, -1022, 2},   {0xE00, -511, 1},    {0xF00, -255, 1},
};

int16_t Expand12(uint16_t code) {
    const Segment& s = Segments[code >> 8];
    return static_cast<int16_t>(s.sample + (code - s.code) * s.step);
}

// The compression by its table of segments: x in a positive segment of step
// 2^e maps to first code + (x - first sample) / 2^e; negative x mirrors through
// ~x, with the lowest codes of each segment shared and 0x800 never produced.
uint16_t Compress12(int16_t sample) {
    const int x = sample;
    if (x >= 0) {
        for (int t = 7; t >= 0; --t) {
            const int lo = t == 0 ? 0 : (t == 1 ? 256 : 256 << (t - 1));
            if (x >= lo) return static_cast<uint16_t>(Segments[t].code + (x - Segments[t].sample) / Segments[t].step);
        }
    }
    if (x >= -512) return static_cast<uint16_t>(x & 0xFFF);
    const int m = -x - 1;  // 512..32767
    int s = 1;
    while ((512 << s) <= m) ++s;
    // floor((x + 1) / 2^s) - 256 s - 1, written with explicit floor division.
    const int q = (x + 1 - ((1 << s) - 1)) / (1 << s);
    int y = q - 256 * s - 1;
    if (y < -2047) y = -2047;
    return static_cast<uint16_t>(y & 0xFFF);
}

size_t SourcePackAt(int system, int block) {
    const int seq = block * Geo(system).sequences;
    return 12000u * seq + 480u + 1280u * (seq % 2 == 0 ? 3 : 0);
}

void WritePack(uint8_t* frame, size_t blockStart, uint8_t header, uint8_t pc1, uint8_t pc2, uint8_t pc3, uint8_t pc4) {
    frame[blockStart + 3] = header;
    frame[blockStart + 4] = pc1;
    frame[blockStart + 5] = pc2;
    frame[blockStart + 6] = pc3;
    frame[blockStart + 7] = pc4;
}

void WriteSourcePack(uint8_t* frame, int frameSystem, int block, const SourcePack& p) {
    WritePack(frame, SourcePackAt(frameSystem, block), 0x50, static_cast<uint8_t>(p.lf << 7 | 1 << 6 | p.af_size),
              static_cast<uint8_t>(p.sm << 7 | p.chn << 5 | p.pa << 4 | p.audio_mode),
              static_cast<uint8_t>(1 << 7 | p.ml << 6 | p.system << 5 | p.stype),
              static_cast<uint8_t>(p.ef << 7 | p.tc << 6 | p.smp << 3 | p.qu));
}

void WriteControlPack(uint8_t* frame, int frameSystem, int block, uint8_t pc3) {
    WritePack(frame, SourcePackAt(frameSystem, block) + 1280, 0x51, 0x3F, 0xCF, pc3, 0xFF);
}

bool IsAudioBlockByte(size_t off) {
    const size_t inSeq = off % 12000;
    return inSeq >= 480 && (inSeq - 480) % 1280 < 80 && (inSeq - 480) / 1280 < 9;
}

bool IsAudioData(size_t off) { return IsAudioBlockByte(off) && (off % 12000 - 480) % 1280 >= 8; }

long ForeignChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int system, int block) {
    const size_t secondBlock = Geo(system).secondBlock;
    for (size_t i = 0; i < after.size(); ++i) {
        const bool owned = IsAudioData(i) && (block < 0 || static_cast<int>(i / secondBlock) == block);
        if (!owned && after[i] != before[i]) return static_cast<long>(i);
    }
    return -1;
}

std::vector<uint8_t> RandomFrame(int system, uint32_t seed) {
    std::vector<uint8_t> frame(Geo(system).frameBytes);
    std::mt19937 rng(seed);
    for (auto& b : frame) b = static_cast<uint8_t>(rng());
    return frame;
}

}  // namespace oracle
