// The true-peak meter against libebur128's, bit for bit, on signals chosen to
// stress the oversampling filter, fed whole and in odd pieces; and each
// instruction set's filter kernel against the scalar one.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_level.h"
#include "stream/analysis/true_peak.h"
#include "stream/analysis/true_peak_filter.h"

namespace {

using tessivox::CpuLevel;
using tessivox::stream::TruePeakMeter;

constexpr int16_t Top = INT16_MAX, Bottom = INT16_MIN;

// Sample i of channel c.
using Signal = std::function<int16_t(int64_t i, int c)>;

struct SignalCase {
    const char* name;
    Signal at;
};

// A `bits`-bit value that depends on i and c only.
int16_t Random(int64_t i, int c, int bits) {
    uint64_t z = static_cast<uint64_t>(i * 8 + c) * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<int16_t>(static_cast<int64_t>(z >> (64 - bits)) - (int64_t{1} << (bits - 1)));
}

const SignalCase Signals[] = {
    {"silence", [](int64_t, int) -> int16_t { return 0; }},
    {"alternating", [](int64_t i, int c) -> int16_t { return (i + c) % 2 ? Top : Bottom; }},
    {"square_period_4", [](int64_t i, int c) -> int16_t { return (i + c) / 2 % 2 ? Top : Bottom; }},
    {"square_period_6", [](int64_t i, int c) -> int16_t { return (i + c) / 3 % 2 ? Bottom : Top; }},
    {"square_period_7", [](int64_t i, int) -> int16_t { return i % 7 < 4 ? Top : Bottom; }},
    {"square_period_50", [](int64_t i, int c) -> int16_t { return (i + 7 * c) / 25 % 2 ? Top : Bottom; }},
    {"impulses", [](int64_t i, int c) -> int16_t { return i % (13 + c) == 5 ? (c % 2 ? Bottom : Top) : 0; }},
    {"doublets", [](int64_t i, int) -> int16_t { return i % 29 == 3 ? Top : i % 29 == 4 ? Bottom : 0; }},
    {"random_full_scale", [](int64_t i, int c) { return Random(i, c, 16); }},
    {"random_quiet", [](int64_t i, int c) { return Random(i, c, 4); }},
    {"random_bursts", [](int64_t i, int c) -> int16_t { return i / 40 % 3 == 0 ? Random(i, c, 16) : 0; }},
};

std::vector<int16_t> Make(const SignalCase& s, int channels, int64_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i * channels + c)] = s.at(i, c);
    }
    return pcm;
}

// libebur128's true peak of each channel, one state over the whole audio.
std::vector<double> Reference(const std::vector<int16_t>& pcm, int channels, int rate) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                     EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(st, pcm.data(), pcm.size() / static_cast<size_t>(channels));
    std::vector<double> peaks(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) ebur128_true_peak(st, static_cast<unsigned>(c), &peaks[static_cast<size_t>(c)]);
    ebur128_destroy(&st);
    return peaks;
}

// Our meter fed in pieces of `piece` sample frames (0: all at once).
std::vector<double> Measured(const std::vector<int16_t>& pcm, int channels, int64_t piece, CpuLevel level) {
    TruePeakMeter meter(channels, level);
    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    if (piece == 0) piece = std::max<int64_t>(frames, 1);
    for (int64_t at = 0; at < frames; at += piece) meter.Add(pcm.data() + at * channels, std::min(piece, frames - at));
    std::vector<double> peaks;
    double highest = 0;
    for (int c = 0; c < channels; ++c) {
        peaks.push_back(meter.Peak(c));
        highest = std::max(highest, peaks.back());
    }
    EXPECT_EQ(meter.Peak(), highest);
    return peaks;
}

class TruePeakSignals : public testing::TestWithParam<SignalCase> {};

// Every channel count and rate the tool measures, every length from 1 to 60
// sample frames and a few long ones, fed whole and in odd pieces.
TEST_P(TruePeakSignals, MatchLibebur128BitForBit) {
    const SignalCase& s = GetParam();
    std::vector<int64_t> lengths;
    for (int64_t n = 1; n <= 60; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {1023, 1024, 1025, 4801, 20011});
    const CpuLevel best = tessivox::DetectedLevel();
    for (int channels : {1, 2, 4}) {
        for (int rate : {11025, 32000, 44100, 48000}) {
            for (int64_t frames : lengths) {
                // The short ones at one rate: below 100 ms the rate changes nothing.
                if (frames <= 60 && rate != 48000) continue;
                const auto pcm = Make(s, channels, frames);
                const auto want = Reference(pcm, channels, rate);
                for (int64_t piece : {int64_t{0}, int64_t{1}, int64_t{7}, int64_t{11}, int64_t{12}, int64_t{333},
                                      int64_t{4799}}) {
                    if (piece == 1 && frames > 5000) continue;
                    EXPECT_EQ(Measured(pcm, channels, piece, best), want)
                        << channels << " channels at " << rate << " Hz, " << frames << " frames in pieces of "
                        << piece;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TruePeakSignals, testing::ValuesIn(Signals),
                         [](const auto& info) { return std::string(info.param.name); });

// Twelve sample values, oldest first, whose sum for one interpolated phase
// lies on or within a double's rounding of halfway between two floats: a sum
// in another order, a fused multiply-add or a tap one unit off in its last
// place rounds to the other float.
struct TieCase {
    int phase;
    std::array<int16_t, 12> window;
};

constexpr TieCase Ties[] = {
    {1, {-14191, 13582, -29175, 13497, -28755, 27584, 31785, -15364, 22391, -17875, 23400, -12837}},
    {1, {-24404, 31661, -29281, 12400, -25232, 21493, 29486, -30472, 12970, -29770, 22042, -24789}},
    {1, {-22983, 25886, -30091, 26939, -24277, 14637, 20190, -30883, 25552, -27956, 24864, -24882}},
    {2, {-12304, 28810, -18249, 32286, -20036, 30143, 29501, -28291, 23567, -20735, 22623, -24891}},
    {2, {-24416, 29294, -16318, 21930, -19088, 31241, 20730, -17131, 29459, -20013, 32636, -13788}},
    {2, {-26366, 17119, -27209, 23195, -21825, 17943, 30107, -27074, 12091, -13489, 27190, -32345}},
    {2, {-21421, 14358, -27983, 23255, -23256, 21680, 31223, -23286, 12137, -16842, 24288, -22037}},
    {2, {-12488, 27359, -29098, 23671, -23103, 20458, 26607, -27676, 27941, -30046, 25378, -18180}},
    {3, {-24013, 27263, -23300, 18236, -16383, 20705, 31437, -24972, 29393, -28230, 26261, -14947}},
    {3, {-24382, 16460, -31358, 17634, -22627, 30578, 29702, -29839, 24983, -19995, 28923, -30742}},
    {3, {-14775, 31488, -12595, 12687, -30705, 20802, 23806, -25130, 28525, -13450, 29310, -31992}},
};

// Such a sum is the peak of the window in silence; every instruction set
// rounds it as libebur128 does, wherever it falls in a register.
TEST(TruePeakMeter, RoundsHalfwaySumsAsLibebur128) {
    const auto& levels = tessivox::LevelsThisMachineRuns();
    for (const TieCase& tie : Ties) {
        for (int64_t lead = 3; lead < 12; ++lead) {
            std::vector<int16_t> pcm(static_cast<size_t>(lead), 0);
            pcm.insert(pcm.end(), tie.window.begin(), tie.window.end());
            pcm.resize(pcm.size() + 30, 0);
            const auto want = Reference(pcm, 1, 48000);
            for (int32_t l = 0; l < levels.count; ++l) {
                const CpuLevel level = levels.level[static_cast<size_t>(l)];
                EXPECT_EQ(Measured(pcm, 1, 0, level), want)
                    << "phase " << tie.phase << " after " << lead << " zeros, " << tessivox::CpuLevelName(level);
            }
        }
    }
}

// A slice measured after skipping the frames before it, and a meter over
// those frames, give together the peak of the whole: the skipped frames leave
// their memory in the filter (the ringing of a full-scale impulse just before
// the slice counts) but not their own samples.
TEST(TruePeakMeter, SkippedFramesOnlyPrimeTheFilter) {
    constexpr int64_t Frames = 3000;
    for (int64_t split : {int64_t{1}, int64_t{5}, int64_t{11}, int64_t{12}, int64_t{13}, int64_t{1500}}) {
        auto pcm = Make(Signals[9], 2, Frames);
        pcm[static_cast<size_t>((split - 1) * 2)] = Bottom;
        TruePeakMeter head(2), tail(2);
        head.Add(pcm.data(), split);
        // The skipped frames in two pieces, the last one short.
        tail.Skip(pcm.data(), split - split / 3);
        tail.Skip(pcm.data() + (split - split / 3) * 2, split / 3);
        tail.Add(pcm.data() + split * 2, Frames - split);
        const auto whole = Reference(pcm, 2, 48000);
        EXPECT_EQ(std::max(head.Peak(0), tail.Peak(0)), whole[0]) << split;
        EXPECT_EQ(std::max(head.Peak(1), tail.Peak(1)), whole[1]) << split;
        EXPECT_EQ(head.Peak(0), 1.0) << split;
        EXPECT_LT(tail.Peak(0), 1.0) << split;
        EXPECT_GT(tail.Peak(0), 0.5) << split;
    }
}

// Each instruction set's kernel gives the scalar one's peak on random
// samples, the eleven before the run random too, for every run length.
TEST(TruePeakKernels, EveryVariantMatchesScalar) {
    namespace ts = tessivox::stream;
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> sample(Bottom, Top);
    const auto& levels = tessivox::LevelsThisMachineRuns();
    for (int round = 0; round < 300; ++round) {
        std::vector<double> x(ts::TruePeakHistory + 70);
        for (double& v : x) v = (round % 3 == 0 ? sample(rng) / 64 : sample(rng)) / 32768.0;
        if (round % 5 == 1) x[static_cast<size_t>(round) % x.size()] = -1.0;
        const double* start = x.data() + ts::TruePeakHistory;
        for (int64_t n = 0; n <= 70; ++n) {
            const float want = ts::scalar::TruePeakRun(start, n);
            for (int32_t l = 1; l < levels.count; ++l) {
                const CpuLevel level = levels.level[static_cast<size_t>(l)];
                EXPECT_EQ(ts::TruePeakKernelFor(level)(start, n), want)
                    << tessivox::CpuLevelName(level) << ", round " << round << ", n " << n;
            }
        }
    }
}

}  // namespace
