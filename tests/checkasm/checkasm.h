// The shared part of checkasm: every vector variant that the dispatch table
// holds, at every CPU level this machine runs, against the scalar reference of
// its slot, on seeded random frames and PCM with invalid codes at the edges,
// 0x99 guard bands around every output buffer, and the seed in every failure.
// Each family's file holds its rows: the checks, and one call per kernel that
// the bench mode (tessivox_checkasm --bench) times at every level.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "dispatch/kernel_table.h"
#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"

namespace checkasm {

using namespace tessivox;

inline constexpr int16_t Invalid16 = INT16_MIN;
inline constexpr int16_t Invalid12 = -32704;  // 0x8040
inline constexpr int Seeds = 6;

struct Input {
    int system;
    uint32_t seed;
    std::mt19937 rng;
};

// Random 16-bit values, about one in eight replaced by one of the two invalid
// codes.
inline int16_t RandomSample(std::mt19937& rng) {
    const uint32_t r = rng();
    if ((r & 7) == 0) return (r & 8) ? Invalid16 : Invalid12;
    return static_cast<int16_t>(r >> 16);
}

inline std::vector<uint8_t> RandomAudioFrame(Input& in) {
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int samples = 36 * oracle::Geo(in.system).blocks;
    for (int block = 0; block < 2; ++block) {
        for (int n = 0; n < samples; ++n) oracle::PutSample16(frame.data(), in.system, block, n, RandomSample(in.rng));
        // The first and last positions of each channel block always hold a code.
        oracle::PutSample16(frame.data(), in.system, block, 0, block == 0 ? Invalid16 : Invalid12);
        oracle::PutSample16(frame.data(), in.system, block, samples - 1, block == 0 ? Invalid12 : Invalid16);
    }
    return frame;
}

inline oracle::Guarded RandomPcm(Input& in, size_t samples) {
    oracle::Guarded pcm(2 * samples);
    for (size_t i = 0; i < samples; ++i) pcm.SetSample(i, RandomSample(in.rng));
    pcm.SetSample(0, Invalid16);
    pcm.SetSample(samples - 1, Invalid16);
    return pcm;
}

inline constexpr uint32_t Codes[] = {InvalidCode16Pair, InvalidCode12Pair, 0x80408000u};

// Sample counts that sit on the edges of the runs of rows and columns the
// kernels work in, and the counts of real frames.
inline std::vector<int32_t> ScanCounts(const SystemLayout& l) {
    const int32_t p = l.samples16 / 36;
    return {0,          1,      2,          3,          p - 1,      p,      p + 1,           8 * p - 1,  8 * p,
            8 * p + 1,  1053,   1264,       1452,       1580,       1601,   32 * p - 1,      32 * p,     32 * p + 5,
            33 * p - 1, 33 * p, 34 * p + 1, 35 * p - 1, 35 * p + 1, 35 * p + 7, l.samples16 - 1, l.samples16};
}

// Runs ref and var on identical guarded copies of an output buffer and
// compares every byte, guards included.
template <class Run>
void CompareOutputs(const char* what, const oracle::Guarded& start, Run run) {
    oracle::Guarded a = start, b = start;
    run(0, a);
    run(1, b);
    EXPECT_TRUE(a.GuardsIntact()) << what << ": reference wrote outside its buffer";
    EXPECT_TRUE(b.GuardsIntact()) << what << ": variant wrote outside its buffer";
    const auto ca = a.Contents(), cb = b.Contents();
    for (size_t i = 0; i < ca.size(); ++i) {
        if (ca[i] != cb[i]) {
            ADD_FAILURE() << what << ": first difference at byte " << i << " (sample " << i / 2 << "): reference 0x"
                          << std::hex << int(ca[i]) << ", variant 0x" << int(cb[i]);
            return;
        }
    }
}

// A frame without invalid samples, into which a check puts codes just at and
// just before a count, so that the answer turns on the count's exact edge.
inline std::vector<uint8_t> CleanFrame(Input& in) {
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int samples = 36 * oracle::Geo(in.system).blocks;
    for (int block = 0; block < 2; ++block) {
        for (int n = 0; n < samples; ++n) {
            int16_t v = static_cast<int16_t>(in.rng() >> 16);
            if (v == Invalid16 || v == Invalid12) v = 0;
            oracle::PutSample16(frame.data(), in.system, block, n, v);
        }
    }
    return frame;
}

struct Pair {
    const SystemKernels& ref;
    const SystemKernels& var;
};

// What a bench call works on: a random frame of the system and PCM for any
// arrangement; `count` is the channel block's 16-bit sample count.
struct BenchBuffers {
    std::vector<uint8_t> frame;
    std::vector<int16_t> pcm;
    int32_t count;
};

// One row per kernel slot of the dispatch table.
struct Row {
    const char* name;
    bool (*replaced)(const SystemKernels& ref, const SystemKernels& var);
    void (*check)(const Pair& k, Input& in);
    void (*call)(const SystemKernels& k, BenchBuffers& b);
};

template <auto Slot>
bool Replaced(const SystemKernels& ref, const SystemKernels& var) {
    return ref.*Slot != var.*Slot;
}

struct Case {
    const Row* row;
    int system;
};

inline std::vector<Case> CasesOf(std::span<const Row> rows) {
    std::vector<Case> cases;
    for (const Row& row : rows) {
        for (int system : {0, 1}) cases.push_back({&row, system});
    }
    return cases;
}

inline std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.row->name) + (info.param.system == 0 ? "_525" : "_625");
}

class Checkasm : public testing::TestWithParam<Case> {};

// The rows of each family, for the bench mode.
std::span<const Row> Deshuffle16Rows();
std::span<const Row> Shuffle16Rows();
std::span<const Row> ConcealRows();
std::span<const Row> Decode12Rows();
std::span<const Row> Encode12Rows();

}  // namespace checkasm
