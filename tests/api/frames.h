// Frames for the API tests: random audio data, invalid codes planted, and the
// AAUX packs of both channel blocks written byte by byte.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio_param_fields.h"
#include "oracle/decode_oracle.h"
#include "oracle/dv_oracle.h"
#include "tessivox.h"

namespace apitest {

struct FrameRecipe {
    int system = 0;
    oracle::SourcePack first{}, second{};
    uint8_t controlFirst = 0xA0, controlSecond = 0xA0;
    bool firstPack = true, secondPack = true;
    uint32_t seed = 1;
};

inline std::vector<uint8_t> BuildFrame(FrameRecipe recipe) {
    auto frame = oracle::RandomFrame(recipe.system, recipe.seed);
    oracle::PlantInvalid(frame.data(), recipe.system);
    if (recipe.firstPack) oracle::WriteSourcePack(frame.data(), recipe.system, 0, recipe.first);
    else frame[oracle::SourcePackAt(recipe.system, 0) + 3] = 0x52;
    oracle::WriteControlPack(frame.data(), recipe.system, 0, recipe.controlFirst);
    if (recipe.secondPack) oracle::WriteSourcePack(frame.data(), recipe.system, 1, recipe.second);
    else frame[oracle::SourcePackAt(recipe.system, 1) + 3] = 0x00;
    oracle::WriteControlPack(frame.data(), recipe.system, 1, recipe.controlSecond);
    return frame;
}

// A pack with the given arrangement and rate; system follows the frame.
inline oracle::SourcePack Pack(int system, int chn, int pa, int mode, int smp = 0, int afSize = 20, int qu = 0) {
    oracle::SourcePack p;
    p.system = system;
    p.chn = chn;
    p.pa = pa;
    p.audio_mode = mode;
    p.smp = smp;
    p.af_size = afSize;
    p.qu = qu;
    p.lf = 1;
    p.stype = 3;
    p.ml = 1;
    p.tc = 1;
    p.ef = 1;
    p.sm = 1;
    return p;
}

// What a sample reads back as after encoding: 16-bit never stores the invalid
// code, 12-bit goes through the compression.
inline int16_t Through16(int16_t x) { return x == INT16_MIN ? -32767 : x; }
inline int16_t Through12(int16_t x) { return oracle::Expand12(oracle::Compress12(x)); }

constexpr int32_t Sentinel = 0x7B7B7B7B;

inline DV_AudioParam SentinelParam() {
    DV_AudioParam p;
    std::memset(&p, 0x7B, sizeof p);
    return p;
}

inline bool SameRecord(const DV_AudioParam& a, const DV_AudioParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// "field got (want w)" for every word of the record that differs; empty when none does.
inline std::string RecordDiff(const DV_AudioParam& got, const DV_AudioParam& want) {
    std::ostringstream diff;
    for (const auto& [name, field] : tessivox::AudioParamFields) {
        if (got.*field != want.*field) diff << name << " " << got.*field << " (want " << want.*field << ") ";
    }
    for (int i = 0; i < 11; ++i) {
        if (got.reserved[i] != want.reserved[i]) {
            diff << "reserved[" << i << "] " << got.reserved[i] << " (want " << want.reserved[i] << ") ";
        }
    }
    return diff.str();
}

// Source pack bytes PC1..PC4 and the record they must read into. Each row sets
// one field, or one of the two bits that are never read; everything else is 0,
// which reads as 525/60, 48 kHz, AF_SIZE 0, 16-bit stereo.
struct PackRow {
    const char* name;
    uint8_t pc1 = 0, pc2 = 0, pc3 = 0, pc4 = 0;
    oracle::SourcePack fields{};
    int32_t maxSamples = 1620, samples = oracle::MinSamples[0][0], channels = 2;
};

inline constexpr PackRow PackRows[] = {
    {.name = "all clear"},
    {.name = "LF", .pc1 = 0x80, .fields = {.lf = 1}},
    {.name = "PC1 bit 6 not read", .pc1 = 0x40},
    {.name = "AF_SIZE", .pc1 = 0x3F, .fields = {.af_size = 63}, .samples = oracle::MinSamples[0][0] + 63},
    {.name = "SM", .pc2 = 0x80, .fields = {.sm = 1}},
    {.name = "CHN 2", .pc2 = 0x40, .fields = {.chn = 2}},
    {.name = "CHN 1", .pc2 = 0x20, .fields = {.chn = 1}},
    {.name = "PA", .pc2 = 0x10, .fields = {.pa = 1}, .channels = 1},
    {.name = "AUDIO MODE", .pc2 = 0x0F, .fields = {.audio_mode = 15}},
    {.name = "PC3 bit 7 not read", .pc3 = 0x80},
    {.name = "ML", .pc3 = 0x40, .fields = {.ml = 1}},
    {.name = "50/60", .pc3 = 0x20, .fields = {.system = 1}, .maxSamples = 1944, .samples = oracle::MinSamples[1][0]},
    {.name = "STYPE", .pc3 = 0x1F, .fields = {.stype = 31}},
    {.name = "EF", .pc4 = 0x80, .fields = {.ef = 1}},
    {.name = "TC", .pc4 = 0x40, .fields = {.tc = 1}},
    {.name = "SMP 1", .pc4 = 0x08, .fields = {.smp = 1}, .maxSamples = 1489, .samples = oracle::MinSamples[0][1]},
    {.name = "SMP 2", .pc4 = 0x10, .fields = {.smp = 2}, .maxSamples = 1080, .samples = oracle::MinSamples[0][2]},
    // Index SMP + 3 x 50/60 = 4: the 625/50 44.1 kHz entry.
    {.name = "SMP 4", .pc4 = 0x20, .fields = {.smp = 4}, .maxSamples = 1786, .samples = oracle::MinSamples[1][1]},
    {.name = "SMP 7", .pc4 = 0x38, .fields = {.smp = 7}, .maxSamples = 0, .samples = 0},
    {.name = "QU", .pc4 = 0x07, .fields = {.qu = 7}},
};

// Both channel blocks carry the row's source pack and a normal-speed control pack.
inline std::vector<uint8_t> PackRowFrame(const PackRow& row) {
    const int system = row.fields.system;
    auto frame = oracle::RandomFrame(system, 9);
    for (int block : {0, 1}) {
        oracle::WritePack(frame.data(), oracle::SourcePackAt(system, block), 0x50, row.pc1, row.pc2, row.pc3, row.pc4);
        oracle::WriteControlPack(frame.data(), system, block, 0xA0);
    }
    return frame;
}

// `caller` after a source pack is read into it: the pack's fields, max_samples
// and samples; channels and bytes as the caller left them.
inline DV_AudioParam AfterRead(DV_AudioParam caller, const oracle::SourcePack& f, int32_t maxSamples,
                               int32_t samples) {
    caller.af_size = f.af_size;
    caller.lf = f.lf;
    caller.audio_mode = f.audio_mode;
    caller.pa = f.pa;
    caller.chn = f.chn;
    caller.sm = f.sm;
    caller.stype = f.stype;
    caller.system = f.system;
    caller.ml = f.ml;
    caller.qu = f.qu;
    caller.smp = f.smp;
    caller.tc = f.tc;
    caller.ef = f.ef;
    caller.max_samples = maxSamples;
    caller.samples = samples;
    return caller;
}

inline DV_AudioParam PackRowRecord(const PackRow& row, const DV_AudioParam& caller) {
    DV_AudioParam p = AfterRead(caller, row.fields, row.maxSamples, row.samples);
    p.channels = row.channels;
    p.bytes = row.channels * row.samples * 2;
    return p;
}

}  // namespace apitest
