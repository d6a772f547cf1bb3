#include "stream/output/md5.h"

#include <openssl/evp.h>

#include <new>

namespace tessivox::stream {

namespace {
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(Ctx(ctx_));
        throw std::bad_alloc();
    }
}

Md5::~Md5() { EVP_MD_CTX_free(Ctx(ctx_)); }

void Md5::Add(const void* data, size_t size) {
    if (size > 0) EVP_DigestUpdate(Ctx(ctx_), data, size);
}

std::array<uint8_t, 16> Md5::Finish() {
    std::array<uint8_t, 16> digest{};
    unsigned size = 0;
    EVP_DigestFinal_ex(Ctx(ctx_), digest.data(), &size);
    EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr);
    return digest;
}

}  // namespace tessivox::stream
