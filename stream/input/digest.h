// MD5 and SHA-256 digests through libcrypto: of the input as it is read
// (--input-hash), of each file the run writes, and of the audio that WAV's
// `MD5 ` chunk and FLAC's STREAMINFO carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessivox::stream {

class Digest {
public:
    // "md5" or "sha256"; throws std::invalid_argument for another name.
    explicit Digest(const std::string& algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Add(const void* data, size_t size);
    // The digest of everything added; the digest starts again afterwards.
    std::vector<uint8_t> Finish();
    // Finish, in lowercase hex.
    std::string Hex();
    const std::string& Algorithm() const { return algorithm_; }

private:
    std::string algorithm_;
    void* ctx_;
};

// The MD5 and SHA-256 of the file open as `fd`, read from its start (pread,
// the two side by side); false on a read error.
bool DigestFile(int fd, std::string& md5, std::string& sha256);

}  // namespace tessivox::stream
