// FLAC frames encoded apart, joined into one stream: each chunk's encoder
// numbers its frames from 0, so a frame's header takes its number in the whole
// stream (a UTF-8 coded count), with the header CRC-8 and the frame CRC-16
// computed again. Also the STREAMINFO fields known only at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessivox::stream {

// Appends `frame` (one whole fixed-blocksize frame) to `out` as frame `number`.
void AppendRenumbered(const uint8_t* frame, size_t size, uint64_t number, std::vector<uint8_t>& out);

// The 34-byte STREAMINFO body.
std::array<uint8_t, 34> StreamInfo(uint32_t blocksize, uint32_t minFrame, uint32_t maxFrame, uint32_t sampleRate,
                                   int channels, uint64_t totalSamples, const std::array<uint8_t, 16>& md5);

}  // namespace tessivox::stream
