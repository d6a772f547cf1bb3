// A byte buffer with guard bands filled with 0x99 on both sides, so a test can
// tell that nothing before or after the documented region was written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oracle {

class Guarded {
public:
    static constexpr size_t Guard = 64;
    static constexpr uint8_t GuardByte = 0x99;

    explicit Guarded(size_t size, uint8_t fill = 0x5A) : bytes_(Bounded(size) + 2 * Guard, GuardByte), size_(size) {
        std::fill(data(), data() + size, fill);
    }
    Guarded(const std::vector<uint8_t>& contents) : Guarded(contents.size()) {
        std::memcpy(data(), contents.data(), contents.size());
    }

    uint8_t* data() { return bytes_.data() + Guard; }
    const uint8_t* data() const { return bytes_.data() + Guard; }
    int16_t* pcm() { return reinterpret_cast<int16_t*>(data()); }
    size_t size() const { return size_; }

    bool GuardsIntact() const {
        return std::all_of(bytes_.begin(), bytes_.begin() + Guard, [](uint8_t b) { return b == GuardByte; }) &&
               std::all_of(bytes_.end() - Guard, bytes_.end(), [](uint8_t b) { return b == GuardByte; });
    }

    int16_t Sample(size_t i) const { return static_cast<int16_t>(data()[2 * i] | data()[2 * i + 1] << 8); }
    void SetSample(size_t i, int16_t v) {
        data()[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data()[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    std::vector<uint8_t> Contents() const { return {data(), data() + size_}; }

private:
    // Test buffers are small; the bound also tells the compiler size + 2 * Guard cannot wrap.
    static size_t Bounded(size_t size) {
        if (size > (size_t{1} << 24)) std::abort();
        return size;
    }

    std::vector<uint8_t> bytes_;
    size_t size_;
};

}  // namespace oracle
