// Password hashing: bcrypt ("$2b$", cost 12) through libxcrypt. The database keeps only these
// hashes, never a password.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::security {

constexpr int kBcryptCost = 12;

// A bcrypt hash of the password with a fresh random salt. Errors: the system's description.
Result<std::string> hash_password(std::string_view plain);
// Whether the password matches the hash; a malformed hash matches nothing.
bool verify_password(std::string_view plain, std::string_view hash);

}  // namespace pos::security
