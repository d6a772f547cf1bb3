// Byte order: PCM samples are little-endian int16 at any alignment; frame
// samples are stored most significant byte first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessivox {

inline void StorePcm(uint8_t* pcm, int32_t index, int16_t value) {
    const auto u = static_cast<uint16_t>(value);
    pcm[2 * index] = static_cast<uint8_t>(u);
    pcm[2 * index + 1] = static_cast<uint8_t>(u >> 8);
}

inline int16_t LoadPcm(const uint8_t* pcm, int32_t index) {
    return static_cast<int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));
}

inline int16_t LoadFrame16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

inline void StoreFrame16(uint8_t* p, int16_t value) {
    const auto u = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(u >> 8);
    p[1] = static_cast<uint8_t>(u);
}

inline uint8_t* PcmBytes(int16_t* pcm) { return reinterpret_cast<uint8_t*>(pcm); }
inline const uint8_t* PcmBytes(const int16_t* pcm) { return reinterpret_cast<const uint8_t*>(pcm); }

}  // namespace tessivox
