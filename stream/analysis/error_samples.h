// What the output holds where a sample carries the invalid code.
#pragma once

#include <cstdint>
#include <string>

namespace tessivox::stream {

enum class ErrorMode {
    Hold,         // the last good sample of the channel, 0 before the first (the library's concealment)
    Zero,         // 0
    Keep,         // the code unchanged
    Interpolate,  // linear between the good neighbours; the nearest good sample at the ends
};

bool ParseErrorMode(const std::string& name, ErrorMode* mode);
const char* ErrorModeName(ErrorMode mode);

// Rewrites the invalid samples of `frames` interleaved sample frames in place.
void ApplyErrorMode(ErrorMode mode, int16_t* pcm, int frames, int channels, int16_t code);

}  // namespace tessivox::stream
