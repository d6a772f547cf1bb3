#include "stream/input/digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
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

std::string Digest::Hex() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(Ctx(ctx_), value, &size);
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        hex += Digits[value[i] >> 4];
        hex += Digits[value[i] & 15];
    }
    return hex;
}

bool DigestFile(int fd, std::string& md5, std::string& sha256) {
    Digest m("md5"), s("sha256");
    std::vector<unsigned char> buffer(size_t{1} << 20);
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        m.Add(buffer.data(), static_cast<size_t>(n));
        s.Add(buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    md5 = m.Hex();
    sha256 = s.Hex();
    return true;
}

}  // namespace tessivox::stream
