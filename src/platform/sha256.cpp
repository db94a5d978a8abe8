/*
 * Wraps one OpenSSL digest context that the constructor starts, update() feeds and hex()
 * finalises, so every piece must be given before hex() is called.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

namespace pos::platform {

struct Sha256::Ctx {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
    EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr);
}
// Defined here, where Ctx is complete, because unique_ptr must see its destructor.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_->md, digest, &len);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // The high half goes first: 0xA7 becomes "a7".
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

}  // namespace pos::platform
