// The vector instruction set whose kernel variants this process runs, decided
// once from the processor and never changed afterwards.
#pragma once

#include <array>
#include <cstdint>

namespace tessivox {

// x86 levels are cumulative: a processor that runs one runs those below it.
enum class CpuLevel : int32_t { Scalar, Sse2, Ssse3, Avx2, Neon };
inline constexpr int32_t CpuLevelCount = 5;

constexpr const char* CpuLevelName(CpuLevel level) {
    constexpr const char* names[CpuLevelCount] = {"scalar", "sse2", "ssse3", "avx2", "neon"};
    return names[static_cast<int32_t>(level)];
}

// The best level this build has variants for and this processor runs.
CpuLevel DetectedLevel();

// Every level this build has variants for and this processor runs, scalar
// first; for tests that pin each in turn.
struct CpuLevels {
    std::array<CpuLevel, CpuLevelCount> level;
    int32_t count;
};
const CpuLevels& LevelsThisMachineRuns();

}  // namespace tessivox
