// Device session tokens and device keys. The client holds a random token; the store keeps only
// its SHA-256 hash, so a copy of the database file does not hand out live sessions. Every
// lookup of a presented token (the LAN's routes, its command bridge and signaling channel, the
// accounts family's device keys) goes through hash_token.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::security {

// 128 random bits from the system's secure source, written in the familiar 36-character
// lower-case hyphenated form (8-4-4-4-12 hexadecimal digits).
Result<std::string> new_device_token();

// Lower-case hexadecimal SHA-256 of the token's bytes: the form stored in
// connected_devices.auth_token.
std::string hash_token(std::string_view token);

}  // namespace pos::security
