// The 12-bit nonlinear sample code: expansion to 16 bits, compression from
// 16 bits, and the three-byte sample group that carries two codes.
#pragma once

#include <bit>
#include <cstdint>

namespace tessivox {

inline constexpr uint16_t InvalidCode12 = 0x800;

// Segment t = code >> 8 has step 2^e; a negative code mirrors its ones'
// complement, so 0x000 and 0xFFF both expand to 0.
constexpr int16_t ExpandNonlinear12(uint16_t code) {
    const int32_t c = code & 0xFFF;
    const int32_t t = c >> 8;
    if (t <= 7) {
        const int32_t e = t > 1 ? t - 1 : 0;
        return static_cast<int16_t>((c - 256 * e) * (1 << e));
    }
    const int32_t e = t < 14 ? 14 - t : 0;
    return static_cast<int16_t>((c - 4095 + 256 * e) * (1 << e));
}

// Works on m = x or ~x; the clamp to -2047 keeps the invalid code 0x800 from
// ever being produced (-32768..-32578 all become 0x801).
constexpr uint16_t CompressNonlinear12(int16_t x) {
    const int32_t v = x;
    const auto m = static_cast<uint32_t>(v >= 0 ? v : -v - 1);
    const int32_t s = m < 512 ? 0 : std::bit_width(m) - 9;
    int32_t y;
    if (v >= 0) {
        y = (v >> s) + 256 * s;
    } else if (s == 0) {
        y = v;
    } else {
        y = ((v + 1) >> s) - 256 * s - 1;
    }
    if (y < -2047) y = -2047;
    return static_cast<uint16_t>(y & 0xFFF);
}

// The invalid code expands below every other code, so the smallest decoded
// sample tells whether a channel block holds one.
inline constexpr int16_t InvalidSample12 = ExpandNonlinear12(InvalidCode12);

constexpr bool InvalidSampleIsSmallest() {
    for (uint16_t c = 0; c < 4096; ++c) {
        if (c != InvalidCode12 && ExpandNonlinear12(c) <= InvalidSample12) return false;
    }
    return true;
}
static_assert(InvalidSample12 == -32704 && InvalidSampleIsSmallest());

struct GroupCodes {
    uint16_t first;
    uint16_t second;
};

// g0 = first[11:4], g1 = second[11:4], g2 = first[3:0] << 4 | second[3:0].
constexpr GroupCodes UnpackSampleGroup(const uint8_t* g) {
    return {static_cast<uint16_t>((g[0] << 4) | (g[2] >> 4)), static_cast<uint16_t>((g[1] << 4) | (g[2] & 0x0F))};
}

constexpr void PackSampleGroup(uint8_t* g, uint16_t first, uint16_t second) {
    g[0] = static_cast<uint8_t>(first >> 4);
    g[1] = static_cast<uint8_t>(second >> 4);
    g[2] = static_cast<uint8_t>(((first & 0x0F) << 4) | (second & 0x0F));
}

static_assert(ExpandNonlinear12(0x000) == 0 && ExpandNonlinear12(0xFFF) == 0 && ExpandNonlinear12(0xFFE) == -1);
static_assert(ExpandNonlinear12(0x200) == 512 && ExpandNonlinear12(0x201) == 514 && ExpandNonlinear12(0x300) == 1024);
static_assert(ExpandNonlinear12(0x7FF) == 32704 && ExpandNonlinear12(0x800) == -32704);
static_assert(ExpandNonlinear12(0x8FF) == -16384 && ExpandNonlinear12(0x900) == -16352);
static_assert(ExpandNonlinear12(0xDFF) == -512 && ExpandNonlinear12(0xE00) == -511);
static_assert(CompressNonlinear12(512) == 0x200 && CompressNonlinear12(32767) == 0x7FF);
static_assert(CompressNonlinear12(-513) == 0xDFF && CompressNonlinear12(-1024) == 0xCFF);
static_assert(CompressNonlinear12(-32768) == 0x801 && CompressNonlinear12(-32577) == 0x802);

}  // namespace tessivox
