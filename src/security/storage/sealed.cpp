#include "security/storage/sealed.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>

#include "security/storage/seal_constants.hpp"

namespace pos::security::storage {
namespace {

constexpr std::size_t kHeader = 4 + kSealNonceSize;
constexpr std::size_t kOverhead = kHeader + kSealTagSize;
// EVP updates take an int length; larger inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

std::string openssl_reason() {
    unsigned long e = ERR_get_error();
    if (e == 0) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

Result<std::array<unsigned char, 32>> derive_key(std::string_view machine_id) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) return fail("Cipher init error: " + openssl_reason());
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) return fail("Cipher init error: " + openssl_reason());
    char digest[] = "SHA256";
    std::string ikm(machine_id);
    std::string salt(kSealSalt), info(kSealInfo);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end()};
    std::array<unsigned char, 32> key{};
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    return key;
}

void put_u32_le(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t get_u32_le(std::string_view in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[i]);
    return v;
}

auto* bytes(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}
auto* bytes(char* p) {
    return reinterpret_cast<unsigned char*>(p);
}

}  // namespace

Result<std::string> machine_bound_encrypt(std::string_view plaintext, std::string_view machine_id) {
    auto key = POS_TRY(derive_key(machine_id));
    std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    std::string out;
    out.reserve(plaintext.size() + kOverhead);
    put_u32_le(out, kSealVersion);
    out.resize(kHeader);
    if (RAND_bytes(bytes(out.data() + 4), kSealNonceSize) != 1) {
        return fail("Encryption error: " + openssl_reason());
    }
    if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes(out.data() + 4)) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    out.resize(kHeader + plaintext.size() + kSealTagSize);
    std::size_t at = 0;
    while (at < plaintext.size()) {
        std::size_t n = std::min(kChunk, plaintext.size() - at);
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), bytes(out.data() + kHeader + at), &len,
                              bytes(plaintext.data() + at), static_cast<int>(n)) != 1) {
            return fail("Encryption error: " + openssl_reason());
        }
        at += static_cast<std::size_t>(len);
    }
    int len = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(out.data() + kHeader + at), &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize,
                            out.data() + kHeader + plaintext.size()) != 1) {
        return fail("Encryption error: " + openssl_reason());
    }
    return out;
}

Result<std::string> machine_bound_decrypt(std::string_view container, std::string_view machine_id) {
    if (container.size() < kOverhead) return fail("Data too short");
    if (get_u32_le(container) != kSealVersion) return fail("Invalid storage version");
    auto key = POS_TRY(derive_key(machine_id));
    std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes(container.data() + 4)) !=
            1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    const std::size_t n = container.size() - kOverhead;
    std::string out(n, '\0');
    constexpr const char* kMismatch = "Decryption failed (fingerprint mismatch or corrupted data)";
    std::size_t at = 0;
    while (at < n) {
        std::size_t part = std::min(kChunk, n - at);
        int len = 0;
        if (EVP_DecryptUpdate(ctx.get(), bytes(out.data() + at), &len,
                              bytes(container.data() + kHeader + at),
                              static_cast<int>(part)) != 1) {
            ERR_clear_error();
            return fail(kMismatch);
        }
        at += static_cast<std::size_t>(len);
    }
    std::string tag(container.substr(kHeader + n));
    int len = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out.data() + at), &len) != 1) {
        ERR_clear_error();
        return fail(kMismatch);
    }
    return out;
}

}  // namespace pos::security::storage
