// MD5 of a byte stream through libcrypto, for the digests that sound files
// carry (the WAV `MD5 ` chunk).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessivox::stream {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Add(const void* data, size_t size);
    // The digest of everything added; the object starts again afterwards.
    std::array<uint8_t, 16> Finish();

private:
    void* ctx_;
};

}  // namespace tessivox::stream
