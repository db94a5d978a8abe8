/*
 * Derives an AES-256 key from the machine identifier and uses it to seal and open containers of
 * header, ciphertext and tag. Sealer and Unsealer are filled by begin(), take the pieces in order
 * through update(), and are spent by finish(), which gives up the cipher context; the two
 * machine_bound functions run that sequence over one buffer. SealedPages reads the same ciphertext
 * at any offset by rebuilding the counter that GCM used there, and checks no tag. Failures while
 * sealing carry OpenSSL's reason, whereas failures while decrypting share one fixed message.
 */
#include "security/storage/sealed.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "security/storage/seal_constants.hpp"

namespace pos::security::storage {
namespace {

constexpr std::size_t kHeader = 4 + kSealNonceSize;
constexpr std::size_t kOverhead = kHeader + kSealTagSize;
// 4 + 12 = 16 and 16 + 16 = 32. The header states these sizes as plain numbers, so the build stops
// if the two sides drift apart.
static_assert(kHeader == kSealHeaderSize && kOverhead == kSealOverheadSize);
// EVP updates take an int length; larger inputs go through in pieces.
constexpr std::size_t kMaxUpdate = std::size_t{1} << 30;

// Reports the oldest queued error and drops the rest, so that a later failure on this thread does
// not show a stale reason.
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
};

// The same identifier gives the same key each time, which is why a container needs to store only
// its nonce. A changed salt, label or digest would give another key.
Result<std::array<unsigned char, 32>> derive_key(std::string_view machine_id) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) return fail("Cipher init error: " + openssl_reason());
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) return fail("Cipher init error: " + openssl_reason());
    char digest[] = "SHA256";
    // The parameters below hold pointers and not copies, and want them non-const, so these local
    // copies must live until EVP_KDF_derive has run.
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

// Needs at least 4 bytes; the callers check the header's length first. It starts at the highest
// byte, so 01 00 00 00 reads as 1, and the cast keeps bytes from 0x80 up from being sign-extended.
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

void CipherFree::operator()(EVP_CIPHER_CTX* c) const {
    EVP_CIPHER_CTX_free(c);
}

Result<Sealer> Sealer::begin(std::string_view machine_id) {
    auto key = POS_TRY(derive_key(machine_id));
    Sealer s;
    s.ctx_.reset(EVP_CIPHER_CTX_new());
    // The cipher is named first without key or nonce, because the nonce length has to be set
    // before the nonce itself is handed over.
    if (!s.ctx_ ||
        EVP_EncryptInit_ex(s.ctx_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(s.ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    // Lowest byte first, the order get_u32_le reads: version 1 is stored as 01 00 00 00.
    for (int i = 0; i < 4; ++i) s.header_[i] = static_cast<char>((kSealVersion >> (8 * i)) & 0xff);
    // Containers of one machine share a key, and GCM loses its protection when a nonce repeats
    // under the same key, so each sealer draws a new one.
    if (RAND_bytes(bytes(s.header_ + 4), kSealNonceSize) != 1) {
        return fail("Encryption error: " + openssl_reason());
    }
    if (EVP_EncryptInit_ex(s.ctx_.get(), nullptr, nullptr, key.data(), bytes(s.header_ + 4)) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    return s;
}

Status Sealer::update(std::string_view in, char* out) {
    if (!ctx_) return fail("Encryption error: the sealer is spent");
    std::size_t at = 0;
    while (at < in.size()) {
        // An input of 2.5 GiB goes through as 1, 1 and 0.5 GiB, which keeps n within an int. Empty
        // input skips the loop and succeeds.
        std::size_t n = std::min(kMaxUpdate, in.size() - at);
        int len = 0;
        if (EVP_EncryptUpdate(ctx_.get(), bytes(out + at), &len, bytes(in.data() + at),
                              static_cast<int>(n)) != 1) {
            return fail("Encryption error: " + openssl_reason());
        }
        at += static_cast<std::size_t>(len);
    }
    return ok();
}

Result<std::string> Sealer::finish() {
    if (!ctx_) return fail("Encryption error: the sealer is spent");
    // Taking the context out marks the sealer as spent even if a call below fails, and frees the
    // context on return.
    auto ctx = std::move(ctx_);
    // GCM keeps no partial block back: the final call writes nothing.
    unsigned char rest[16];
    int len = 0;
    std::string tag(kSealTagSize, '\0');
    // The tag can be fetched only after the final call has completed it.
    if (EVP_EncryptFinal_ex(ctx.get(), rest, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize, tag.data()) != 1) {
        return fail("Encryption error: " + openssl_reason());
    }
    return tag;
}

Result<Unsealer> Unsealer::begin(std::string_view header, std::string_view machine_id) {
    // Length comes first because the version and the nonce are read from these bytes without
    // further checks. Both tests precede the key derivation, so a foreign format is turned away
    // without that work.
    if (header.size() < kHeader) return fail("Data too short");
    if (get_u32_le(header) != kSealVersion) return fail("Invalid storage version");
    auto key = POS_TRY(derive_key(machine_id));
    Unsealer u;
    u.ctx_.reset(EVP_CIPHER_CTX_new());
    if (!u.ctx_ ||
        EVP_DecryptInit_ex(u.ctx_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(u.ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(u.ctx_.get(), nullptr, nullptr, key.data(), bytes(header.data() + 4)) !=
            1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    return u;
}

Status Unsealer::update(std::string_view in, char* out) {
    if (!ctx_) return fail(kSealMismatch);
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t n = std::min(kMaxUpdate, in.size() - at);
        int len = 0;
        if (EVP_DecryptUpdate(ctx_.get(), bytes(out + at), &len, bytes(in.data() + at),
                              static_cast<int>(n)) != 1) {
            // The reason is dropped in favour of the fixed message, but the queue must still be
            // emptied or openssl_reason() could report this error later.
            ERR_clear_error();
            return fail(kSealMismatch);
        }
        at += static_cast<std::size_t>(len);
    }
    return ok();
}

Status Unsealer::finish(std::string_view tag) {
    // A tag of the wrong length is refused before the context is taken, so the unsealer is not
    // spent by it.
    if (!ctx_ || tag.size() != kSealTagSize) return fail(kSealMismatch);
    auto ctx = std::move(ctx_);
    std::string t(tag);
    unsigned char rest[16];
    int len = 0;
    // The expected tag must be set before the final call, which does the comparison. The copy t
    // exists because the control call takes a non-const pointer.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, t.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), rest, &len) != 1) {
        ERR_clear_error();
        return fail(kSealMismatch);
    }
    return ok();
}

Result<SealedPages> SealedPages::begin(std::string_view header, std::string_view machine_id) {
    if (header.size() < kHeader) return fail("Data too short");
    if (get_u32_le(header) != kSealVersion) return fail("Invalid storage version");
    auto key = POS_TRY(derive_key(machine_id));
    SealedPages p;
    std::copy_n(bytes(header.data() + 4), kSealNonceSize, p.nonce_);
    p.ctx_.reset(EVP_CIPHER_CTX_new());
    // Only the key is set here; decrypt_at() supplies the counter block on each call, built from
    // the nonce kept above.
    if (!p.ctx_ ||
        EVP_DecryptInit_ex(p.ctx_.get(), EVP_aes_256_ctr(), nullptr, key.data(), nullptr) != 1) {
        return fail("Cipher init error: " + openssl_reason());
    }
    return p;
}

Status SealedPages::decrypt_at(std::uint64_t at, std::string_view in, char* out) {
    static_assert(kSealNonceSize == 12);
    // GCM's counter block for plaintext block b is nonce || be32(b + 2), and only those 32 bits
    // count up; OpenSSL's CTR carries into the nonce, so a stretch must not cross a wrap.
    const std::uint64_t block = at / 16, skip = at % 16;
    // One past the last block touched. For at = 40 and 100 bytes, block is 2, skip is 8 and last
    // is 155 / 16 = 9, so the counters run from 4 to 10. The test below keeps the highest one,
    // last + 1, within 32 bits.
    const std::uint64_t last = (at + in.size() + 15) / 16;
    if (last + 2 > (std::uint64_t{1} << 32)) return fail(kSealMismatch);
    unsigned char iv[16];
    std::copy_n(nonce_, kSealNonceSize, iv);
    const auto counter = static_cast<std::uint32_t>(block + 2);
    // Highest byte first, as GCM counts: counter 4 fills the last four bytes with 00 00 00 04.
    for (int i = 0; i < 4; ++i) iv[12 + i] = static_cast<unsigned char>(counter >> (24 - 8 * i));
    // Null cipher and key keep those from begin(). Setting the counter block restarts the key
    // stream, so stretches can be read in any order.
    if (EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, iv) != 1) {
        ERR_clear_error();
        return fail(kSealMismatch);
    }
    unsigned char lead[16] = {};
    int len = 0;
    // A stretch that starts inside a block must first use up the key stream before it. With at =
    // 40, 8 dummy bytes are run through and discarded, so the next key stream byte belongs to
    // offset 40.
    if (skip > 0 && EVP_DecryptUpdate(ctx_.get(), lead, &len, lead, static_cast<int>(skip)) != 1) {
        ERR_clear_error();
        return fail(kSealMismatch);
    }
    std::size_t done = 0;
    while (done < in.size()) {
        std::size_t n = std::min(kMaxUpdate, in.size() - done);
        if (EVP_DecryptUpdate(ctx_.get(), bytes(out + done), &len, bytes(in.data() + done),
                              static_cast<int>(n)) != 1) {
            ERR_clear_error();
            return fail(kSealMismatch);
        }
        done += n;
    }
    return ok();
}

Result<std::string> machine_bound_encrypt(std::string_view plaintext, std::string_view machine_id) {
    auto sealer = POS_TRY(Sealer::begin(machine_id));
    // Sized once for all three parts, so the ciphertext is written straight into its place. A
    // plaintext of 5 bytes gives 37: header at 0, ciphertext at 16, tag at 21.
    std::string out(kOverhead + plaintext.size(), '\0');
    std::copy_n(sealer.header().data(), kHeader, out.data());
    POS_TRY(sealer.update(plaintext, out.data() + kHeader));
    auto tag = POS_TRY(sealer.finish());
    std::copy_n(tag.data(), kSealTagSize, out.data() + kHeader + plaintext.size());
    return out;
}

Result<std::string> machine_bound_decrypt(std::string_view container, std::string_view machine_id) {
    // Asks for the whole overhead, more than begin() does, so that the subtraction below cannot
    // wrap. Exactly 32 bytes is a valid length and stands for an empty plaintext.
    if (container.size() < kOverhead) return fail("Data too short");
    auto unsealer = POS_TRY(Unsealer::begin(container.substr(0, kHeader), machine_id));
    const std::size_t n = container.size() - kOverhead;
    std::string out(n, '\0');
    POS_TRY(unsealer.update(container.substr(kHeader, n), out.data()));
    // The plaintext leaves this function only after the tag was accepted; otherwise the error is
    // returned and out is dropped.
    POS_TRY(unsealer.finish(container.substr(kHeader + n)));
    return out;
}

}  // namespace pos::security::storage
