#include "platform/cpu_level.h"

namespace tessivox {
namespace {

CpuLevel Detect() {
#if TESSIVOX_SIMD_X86
    // The builtins test the OS's register state too, so AVX2 is reported only
    // where the system saves the upper halves.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3")) return CpuLevel::Avx2;
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2")) return CpuLevel::Ssse3;
    if (__builtin_cpu_supports("sse2")) return CpuLevel::Sse2;
    return CpuLevel::Scalar;
#elif TESSIVOX_SIMD_NEON
    return CpuLevel::Neon;
#else
    return CpuLevel::Scalar;
#endif
}

CpuLevels Runnable(CpuLevel best) {
    CpuLevels levels{{CpuLevel::Scalar}, 1};
    if (best == CpuLevel::Neon) {
        levels.level[levels.count++] = CpuLevel::Neon;
        return levels;
    }
    for (int32_t l = 1; l <= static_cast<int32_t>(best); ++l) {
        levels.level[levels.count++] = static_cast<CpuLevel>(l);
    }
    return levels;
}

}  // namespace

CpuLevel DetectedLevel() {
    static const CpuLevel level = Detect();
    return level;
}

const CpuLevels& LevelsThisMachineRuns() {
    static const CpuLevels levels = Runnable(DetectedLevel());
    return levels;
}

}  // namespace tessivox
