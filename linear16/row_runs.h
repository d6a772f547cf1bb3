// How the x86 16-bit kernels cut a column of 36 rows (the samples of one audio
// DIF block): runs of 8 rows, the last run 4.
#pragma once

#include <cstdint>

namespace tessivox {

inline constexpr int32_t RowRuns = 5;
inline constexpr int32_t RunRows = 8;

}  // namespace tessivox
