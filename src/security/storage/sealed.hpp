// Sealing bytes to this computer: AES-256-GCM under a key derived (HKDF-SHA-256) from the
// machine identifier. The key binds a container to the computer but is no secret, since the
// identifier is stored in the clear beside every backup.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::security::storage {

// The container of the plaintext (n + 32 bytes). Errors: "Cipher init error: {}",
// "Encryption error: {}".
Result<std::string> machine_bound_encrypt(std::string_view plaintext, std::string_view machine_id);
// The plaintext. Errors, in the order tested: "Data too short", "Invalid storage version",
// "Cipher init error: {}", "Decryption failed (fingerprint mismatch or corrupted data)".
Result<std::string> machine_bound_decrypt(std::string_view container, std::string_view machine_id);

}  // namespace pos::security::storage
