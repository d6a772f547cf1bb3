#include "stream/input/digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessivox::stream {
namespace {

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

const EVP_MD* Md(const std::string& algorithm) {
    if (algorithm == "md5") return EVP_md5();
    if (algorithm == "sha256") return EVP_sha256();
    throw std::invalid_argument("no digest named " + algorithm + "; use sha256 or md5");
}

}  // namespace

Digest::Digest(const std::string& algorithm) : algorithm_(algorithm), ctx_(EVP_MD_CTX_new()) {
    const EVP_MD* md = nullptr;
    try {
        md = Md(algorithm);
    } catch (...) {
        EVP_MD_CTX_free(Ctx(ctx_));
        throw;
    }
    if (!ctx_ || EVP_DigestInit_ex(Ctx(ctx_), md, nullptr) != 1) {
        EVP_MD_CTX_free(Ctx(ctx_));
        throw std::bad_alloc();
    }
}

Digest::~Digest() { EVP_MD_CTX_free(Ctx(ctx_)); }

void Digest::Add(const void* data, size_t size) {
    if (size > 0) EVP_DigestUpdate(Ctx(ctx_), data, size);
}

std::vector<uint8_t> Digest::Finish() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(Ctx(ctx_), value, &size);
    EVP_DigestInit_ex(Ctx(ctx_), Md(algorithm_), nullptr);
    return {value, value + size};
}

std::string Digest::Hex() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t b : Finish()) {
        hex += Digits[b >> 4];
        hex += Digits[b & 15];
    }
    return hex;
}

namespace {

// The digest of the whole file open as `fd`; false on a read error.
bool DigestAll(int fd, const std::string& algorithm, std::string& hex) {
    Digest d(algorithm);
    std::vector<unsigned char> buffer(size_t{1} << 20);
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        d.Add(buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    hex = d.Hex();
    return true;
}

}  // namespace

// MD5 is the slower of the two: it runs on a thread of its own beside SHA-256.
bool DigestFile(int fd, std::string& md5, std::string& sha256) {
    bool md5Read = false;
    std::thread other([&] { md5Read = DigestAll(fd, "md5", md5); });
    const bool shaRead = DigestAll(fd, "sha256", sha256);
    other.join();
    return md5Read && shaRead;
}

}  // namespace tessivox::stream
