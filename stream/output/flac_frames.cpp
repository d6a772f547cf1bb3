#include "stream/output/flac_frames.h"

#include <cstddef>

namespace tessivox::stream {
namespace {

// CRC-8 (x^8 + x^2 + x + 1) of a frame header, CRC-16 (x^16 + x^15 + x^2 + 1)
// of a whole frame, both MSB first from 0.
constexpr std::array<uint8_t, 256> Crc8Table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b) c = static_cast<uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
        t[static_cast<size_t>(i)] = c;
    }
    return t;
}();
constexpr std::array<uint16_t, 256> Crc16Table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1);
        t[static_cast<size_t>(i)] = c;
    }
    return t;
}();
static_assert(Crc8Table[1] == 0x07 && Crc8Table[255] == 0xF3);
static_assert(Crc16Table[1] == 0x8005 && Crc16Table[255] == 0x0202);

uint8_t Crc8(const uint8_t* p, size_t n) {
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) c = Crc8Table[c ^ p[i]];
    return c;
}

uint16_t Crc16(const uint8_t* p, size_t n) {
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i) c = static_cast<uint16_t>((c << 8) ^ Crc16Table[(c >> 8) ^ p[i]]);
    return c;
}

size_t CodedLength(uint8_t lead) {
    size_t n = 1;
    if (lead & 0x80) {
        while (lead & (0x80 >> n)) ++n;
    }
    return n;
}

void PutCoded(uint64_t v, std::vector<uint8_t>& out) {
    if (v < 0x80) {
        out.push_back(static_cast<uint8_t>(v));
        return;
    }
    size_t n = 2;
    while (n < 7 && v >= (uint64_t{1} << (5 * n + 1))) ++n;
    out.push_back(static_cast<uint8_t>((0xFF00 >> n) | (v >> (6 * (n - 1)))));
    for (size_t i = n - 1; i-- > 0;) out.push_back(static_cast<uint8_t>(0x80 | ((v >> (6 * i)) & 0x3F)));
}

}  // namespace

void AppendRenumbered(const uint8_t* frame, size_t size, uint64_t number, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    const size_t coded = 4 + CodedLength(frame[4]);
    const uint8_t blocksizeCode = frame[2] >> 4, rateCode = frame[2] & 0x0F;
    const size_t extra = (blocksizeCode == 6 ? 1 : blocksizeCode == 7 ? 2 : 0) + (rateCode == 12 ? 1 : rateCode >= 13 && rateCode <= 14 ? 2 : 0);
    out.insert(out.end(), frame, frame + 4);
    PutCoded(number, out);
    out.insert(out.end(), frame + coded, frame + coded + extra);
    out.push_back(Crc8(out.data() + start, out.size() - start));
    out.insert(out.end(), frame + coded + extra + 1, frame + size - 2);
    const uint16_t crc = Crc16(out.data() + start, out.size() - start);
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
}

std::array<uint8_t, 34> StreamInfo(uint32_t blocksize, uint32_t minFrame, uint32_t maxFrame, uint32_t sampleRate,
                                   int channels, uint64_t totalSamples, const std::array<uint8_t, 16>& md5) {
    std::array<uint8_t, 34> b{};
    b[0] = static_cast<uint8_t>(blocksize >> 8);
    b[1] = static_cast<uint8_t>(blocksize);
    b[2] = b[0];
    b[3] = b[1];
    for (int i = 0; i < 3; ++i) {
        b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(minFrame >> (16 - 8 * i));
        b[7 + static_cast<size_t>(i)] = static_cast<uint8_t>(maxFrame >> (16 - 8 * i));
    }
    // rate (20 bits), channels - 1 (3), bits per sample - 1 (5), total samples (36)
    const uint64_t packed = uint64_t{sampleRate} << 44 | uint64_t(channels - 1) << 41 | uint64_t{15} << 36 |
                            (totalSamples & 0xFFFFFFFFFull);
    for (int i = 0; i < 8; ++i) b[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(packed >> (56 - 8 * i));
    for (size_t i = 0; i < 16; ++i) b[18 + i] = md5[i];
    return b;
}

}  // namespace tessivox::stream
