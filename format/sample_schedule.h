// How many samples each frame carries, so that audio stays in step with video.
#pragma once

#include <cstdint>

namespace tessivox {

// 625/50 carries rate / 25 samples in every frame. 525/60 runs at 30000/1001
// frames per second: frame k carries the difference of the running totals
// 2 * floor(k * rate * 1001 / 60000), so counts stay even and the total never
// drifts by more than two samples. That is the locked cycle: at 48 kHz five
// frames of 1600, 1602, 1602, 1602, 1602 (8008 samples), at 32 kHz fifteen of
// 1066 or 1068 (16016); 44.1 kHz, never locked, follows the same rule.
constexpr int32_t SamplesForFrame(int system, int32_t rate, int64_t k) {
    const int64_t perHalfNumerator = system == 0 ? int64_t{rate} * 1001 : int64_t{rate} * 1200;
    auto total = [&](int64_t frames) { return 2 * (frames * perHalfNumerator / 60000); };
    return static_cast<int32_t>(total(k + 1) - total(k));
}

static_assert(SamplesForFrame(0, 48000, 0) == 1600 && SamplesForFrame(0, 48000, 1) == 1602 &&
              SamplesForFrame(0, 48000, 4) == 1602 && SamplesForFrame(0, 48000, 5) == 1600);
static_assert(SamplesForFrame(0, 32000, 0) == 1066 && SamplesForFrame(0, 32000, 1) == 1068 &&
              SamplesForFrame(0, 32000, 7) == 1066 && SamplesForFrame(0, 32000, 15) == 1066);
static_assert(SamplesForFrame(0, 44100, 0) == 1470 && SamplesForFrame(0, 44100, 1) == 1472);
static_assert(SamplesForFrame(1, 48000, 7) == 1920 && SamplesForFrame(1, 44100, 3) == 1764 &&
              SamplesForFrame(1, 32000, 0) == 1280);

}  // namespace tessivox
