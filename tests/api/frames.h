// Frames for the API tests: random audio data, invalid codes planted, and the
// AAUX packs of both channel blocks written byte by byte.
#pragma once

#include <cstring>
#include <vector>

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

constexpr int32_t Sentinel = 0x7B7B7B7B;

inline DV_AudioParam SentinelParam() {
    DV_AudioParam p;
    std::memset(&p, 0x7B, sizeof p);
    return p;
}

inline bool SameRecord(const DV_AudioParam& a, const DV_AudioParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace apitest
