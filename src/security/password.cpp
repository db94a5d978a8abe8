#include "security/password.hpp"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace pos::security {

namespace {

// crypt() reads a C string: a NUL inside the password would silently shorten it.
bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// crypt_data is large (~32 KiB): keep it off the stack of the calling thread.
struct CryptResult {
    std::string text;
    bool ok = false;
};

CryptResult run_crypt(const std::string& plain, const std::string& setting) {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    errno = 0;
    const char* out = crypt_rn(plain.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    // A failure answers NULL or a text beginning with '*' (never a valid hash).
    if (!out || out[0] == '*') {
        int err = errno;
        return {err ? std::strerror(err) : "invalid hash setting", false};
    }
    return {out, true};
}

}  // namespace

Result<std::string> hash_password(std::string_view plain) {
    if (has_nul(plain)) return fail("password contains a NUL character");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    errno = 0;
    // No random bytes given: libxcrypt takes a 16-byte salt from the system's random source.
    if (!crypt_gensalt_rn("$2b$", kBcryptCost, nullptr, 0, setting, sizeof setting)) {
        int err = errno;
        return fail(err ? std::strerror(err) : "cannot generate a salt");
    }
    auto r = run_crypt(std::string(plain), setting);
    if (!r.ok) return fail(r.text);
    return r.text;
}

bool verify_password(std::string_view plain, std::string_view hash) {
    if (has_nul(plain) || has_nul(hash) || hash.empty()) return false;
    auto r = run_crypt(std::string(plain), std::string(hash));
    return r.ok && equal_constant_time(r.text, hash);
}

}  // namespace pos::security
