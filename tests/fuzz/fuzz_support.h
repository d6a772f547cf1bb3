// Shared pieces of the fuzz targets: reading shaped values from the input, the
// buffer sizes each arrangement documents, invariant checks that abort (so the
// fuzzer reports them), and a probe that the library lock is free.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "oracle/dv_oracle.h"
#include "tessivox.h"

namespace fuzz {

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    void Skip(size_t n) { pos_ += n; }
    int32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    // Mostly a small value around the decision tables' cases, sometimes any int32.
    int32_t SmallOrWide() {
        const uint8_t b = Byte();
        return b < 240 ? static_cast<int32_t>(b % 10) - 2 : Word();
    }
    // Tiles what is left of the input over `out` (zeros when nothing is left).
    void Fill(uint8_t* out, size_t n) {
        const size_t left = size_ - std::min(pos_, size_);
        for (size_t i = 0; i < n; ++i) out[i] = left ? data_[pos_ + i % left] : 0;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline size_t FrameBytes(int32_t system) { return system == 0 ? 120000 : 144000; }
inline int32_t Capacity16(int32_t system) { return system == 0 ? 1620 : 1944; }
inline int32_t Capacity12(int32_t system) { return system == 0 ? 1080 : 1296; }

// Waits (without a time-out of its own) on a second thread's DV_AudioInit; if
// the library lock was left taken the fuzzer's -timeout reports the hang.
inline void ExpectLockFree() {
    std::thread([] { FUZZ_CHECK(DV_AudioInit(0) == 0); }).join();
}

inline DV_AudioParam SentinelParam() {
    DV_AudioParam p;
    std::memset(&p, 0x6B, sizeof p);
    return p;
}

inline int16_t Through16(int16_t x) { return x == INT16_MIN ? -32767 : x; }

int16_t Through12(int16_t x);  // expansion of the 12-bit compression of x

inline int16_t Sample(const std::vector<uint8_t>& pcm, size_t i) {
    return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
}

}  // namespace fuzz
