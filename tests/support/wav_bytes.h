// A WAV file's bytes with its OriginatorReference blanked: two runs write the
// same file apart from that field, which is unique to each file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> WithoutOriginatorReference(std::vector<uint8_t> wav) {
    static const char tag[] = "bext";
    const size_t searched = std::min<size_t>(wav.size(), 256);
    const auto at = std::search(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(searched), tag, tag + 4);
    const size_t field = static_cast<size_t>(at - wav.begin()) + 8 + 256 + 32;
    if (at != wav.begin() + static_cast<std::ptrdiff_t>(searched) && field + 32 <= wav.size()) {
        std::memset(wav.data() + field, 0, 32);
    }
    return wav;
}
