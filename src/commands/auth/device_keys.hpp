// The device keys of the accounts (table device_keys), their whole life in one place: a device
// that logged in before presents its key with the next login and is paced by it alone (the
// LAN's login throttle). A login is answered a key (the presented one when it is the account's,
// else a new one), an account keeps its 10 most recently used, and a password change, a
// deactivation, a reset or the holder's departure ends them all (session.hpp's ends). Only the
// key's SHA-256 is stored (security/token.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::auth {

inline constexpr std::int64_t kDeviceKeysPerAccount = 10;

// Whether `key` is a key of the active account named `username`.
Result<bool> is_device_key(db::Connection& c, std::string_view username, std::string_view key);

// The key a successful login of the account answers: `presented` when it is one of the
// account's (its use noted), else a new random one (128 bits as text) stored with the account,
// whose least recently used keys past kDeviceKeysPerAccount go in the same transaction.
Result<std::string> device_key_after_login(db::Connection& c, std::string_view account_id,
                                           const std::optional<std::string>& presented);

// Ends every device key of the account: each of its devices logs in again as a new one.
Status end_device_keys(db::Connection& c, std::string_view account_id);

}  // namespace pos::commands::auth
