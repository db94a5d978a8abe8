// Sealing bytes to this computer: AES-256-GCM under a key derived (HKDF-SHA-256) from the
// machine identifier. The key binds a container to the computer but is no secret, since the
// identifier is stored in the clear beside every backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace pos::security::storage {

// The version and the nonce before the ciphertext, and the whole overhead with the tag.
inline constexpr std::size_t kSealHeaderSize = 16;
inline constexpr std::size_t kSealOverheadSize = 32;
inline constexpr const char* kSealMismatch =
    "Decryption failed (fingerprint mismatch or corrupted data)";

// The container of the plaintext (n + 32 bytes). Errors: "Cipher init error: {}",
// "Encryption error: {}".
Result<std::string> machine_bound_encrypt(std::string_view plaintext, std::string_view machine_id);
// The plaintext. Errors, in the order tested: "Data too short", "Invalid storage version",
// "Cipher init error: {}", "Decryption failed (fingerprint mismatch or corrupted data)".
Result<std::string> machine_bound_decrypt(std::string_view container, std::string_view machine_id);

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const;
};

// Sealing piece by piece, for contents too large to hold twice: header(), then the output of
// update() for every piece in order, then the tag of finish() make byte for byte the
// container machine_bound_encrypt gives for the pieces joined (under the same nonce).
class Sealer {
  public:
    // Errors as machine_bound_encrypt's.
    static Result<Sealer> begin(std::string_view machine_id);
    std::string_view header() const { return {header_, kSealHeaderSize}; }
    // Writes in.size() bytes of ciphertext to out. Error: "Encryption error: {}".
    Status update(std::string_view in, char* out);
    // The 16-byte tag; the sealer is spent afterwards. Error: "Encryption error: {}".
    Result<std::string> finish();

  private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx_;
    char header_[kSealHeaderSize] = {};
};

// Opening piece by piece. The plaintext that update() hands out is authentic only once
// finish() accepted the tag: a caller keeps it to itself until then.
class Unsealer {
  public:
    // `header`: the container's first 16 bytes. Errors: "Data too short", "Invalid storage
    // version", "Cipher init error: {}".
    static Result<Unsealer> begin(std::string_view header, std::string_view machine_id);
    // Writes in.size() bytes of plaintext to out. Error: kSealMismatch.
    Status update(std::string_view in, char* out);
    // Checks the 16-byte tag. Error: kSealMismatch.
    Status finish(std::string_view tag);

  private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx_;
};

// Random access to a container's plaintext, for reading a large one in place. GCM encrypts
// with AES-CTR from the nonce's second counter block, so any stretch decrypts on its own; the
// bytes are authentic only if an Unsealer pass over the same container accepted its tag.
class SealedPages {
  public:
    // `header`: the container's first 16 bytes. Errors as Unsealer::begin's.
    static Result<SealedPages> begin(std::string_view header, std::string_view machine_id);
    // Decrypts the ciphertext `in` whose plaintext starts at offset `at` into out (which may be
    // in itself). Error: kSealMismatch (a stretch beyond the 64 GiB a nonce covers).
    Status decrypt_at(std::uint64_t at, std::string_view in, char* out);

  private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx_;
    unsigned char nonce_[12] = {};
};

}  // namespace pos::security::storage
