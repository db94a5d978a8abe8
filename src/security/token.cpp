#include "security/token.hpp"

#include <openssl/rand.h>

#include <array>

#include "platform/sha256.hpp"

namespace pos::security {

namespace {
constexpr char kHex[] = "0123456789abcdef";
}

Result<std::string> new_device_token() {
    std::array<unsigned char, 16> bytes{};
    // Without the secure source no token may be made: a guessable token is worse than none.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return fail("secure random source unavailable");
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

std::string hash_token(std::string_view token) {
    platform::Sha256 sha;
    sha.update(token);
    return sha.hex();
}

}  // namespace pos::security
