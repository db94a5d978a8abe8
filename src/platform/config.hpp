// Program configuration that is not a settings row: built-in defaults, each overridable by an
// environment variable (prefix HARLUN_) so tests can point the program at loopback fakes.
#pragma once

#include <string>

namespace pos::config {

// Initial password of the seeded administrator account (HARLUN_ADMIN_INITIAL_PASSWORD).
std::string admin_initial_password();
// Initial password of the shared "public" account (HARLUN_PUBLIC_INITIAL_PASSWORD).
std::string public_initial_password();
// The machine identifier to pose as (HARLUN_MACHINE_ID); empty when unset, so tests can act
// as another computer.
std::string machine_id_override();
// Reads HARLUN_<name>, falling back to the given default when unset or empty.
std::string env_or(const char* name, const std::string& fallback);

}  // namespace pos::config
