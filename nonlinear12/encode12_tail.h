// The last groups of a first-place encode, one at a time: from row `from` to
// row `rows` (the row `count` cuts), the columns the four-column steps left,
// up to `count` groups. Shared by the vector files.
#pragma once

#include <cstdint>

#include "nonlinear12/nonlinear12_code.h"

namespace tessivox {
namespace {

template <class System>
void EncodeFirstTail(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t from, int32_t rows,
                     int32_t count) {
    constexpr int32_t P = System::P;
    for (int32_t j = from; j <= rows; ++j) {
        for (int32_t c = j < rows ? P / 4 * 4 : 0; c < P; ++c) {
            const int32_t n = P * j + c;
            if (n >= count) break;
            PackSampleGroup(block + offsets[c] + 3 * j, CompressNonlinear12(pcm[n]), 0);
        }
    }
}

}  // namespace
}  // namespace tessivox
