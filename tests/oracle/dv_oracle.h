// A deliberately naive model of DV frame audio for tests: sample and group
// positions written out from the shuffle formula, AAUX packs byte by byte, and
// the 12-bit code by its segment table. It shares nothing with the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oracle {

struct Geometry {
    int sequences;    // S per channel block
    int blocks;       // P = 9 S
    int secondBlock;  // 60000 or 72000
    int frameBytes;   // 120000 or 144000
};

Geometry Geo(int system);

// Smallest samples per frame, by [50/60][SMP]; a frame carries minimum + AF_SIZE.
inline constexpr int MinSamples[2][3] = {{1580, 1452, 1053}, {1896, 1742, 1264}};

// Offset from the channel block's start of 16-bit sample n / 12-bit group n.
size_t Sample16Offset(int system, int n);
size_t Group12Offset(int system, int n);

void PutSample16(uint8_t* frame, int system, int block, int n, int16_t value);
int16_t GetSample16(const uint8_t* frame, int system, int block, int n);
void PutGroup12(uint8_t* frame, int system, int block, int n, uint16_t first, uint16_t second);
void GetGroup12(const uint8_t* frame, int system, int block, int n, uint16_t* first, uint16_t* second);

int16_t Expand12(uint16_t code);
uint16_t Compress12(int16_t sample);

struct SourcePack {
    int af_size = 0, lf = 0, audio_mode = 0, pa = 0, chn = 0, sm = 0, stype = 0;
    int system = 0, ml = 0, qu = 0, smp = 0, tc = 0, ef = 0;
};

// Frame offset of the audio DIF block carrying the source pack of a channel
// block's first sequence; the control pack is 1280 bytes on.
size_t SourcePackAt(int system, int block);
void WritePack(uint8_t* frame, size_t blockStart, uint8_t header, uint8_t pc1, uint8_t pc2, uint8_t pc3, uint8_t pc4);
void WriteSourcePack(uint8_t* frame, int frameSystem, int block, const SourcePack& pack);
void WriteControlPack(uint8_t* frame, int frameSystem, int block, uint8_t pc3);

// True for every frame byte that lies in data bytes 8..79 of an audio DIF block.
bool IsAudioData(size_t frameOffset);
bool IsAudioBlockByte(size_t frameOffset);

// The first frame offset that differs between two frames although it lies
// outside the audio data of channel block `block` (-1: both blocks), or -1.
long ForeignChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int system, int block);

// Whole-frame test fixtures: random contents, then both packs of both blocks.
std::vector<uint8_t> RandomFrame(int system, uint32_t seed);

}  // namespace oracle
