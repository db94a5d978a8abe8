// Program configuration that is not a settings row: built-in defaults, each overridable by an
// environment variable (prefix HARLUN_) so tests can point the program at loopback fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pos::config {

// The origin of the maker's service (https, no port, no path): the default of the base address
// below, and the origin the window's content security policy names.
inline constexpr std::string_view kMakerServiceOrigin = "https://api.harlunai.com";

// The base address of the maker's service (AI, update check, feedback, industry catalogue),
// without a trailing slash. HARLUN_MAKER_SERVICE_URL replaces it when it is https, or plain
// http on a loopback host (127.0.0.1, ::1, localhost) for test fakes; any other override is
// ignored with one line on standard error.
std::string maker_service_base_url();
// Whether a text is acceptable as that override (pure; for the reader above and its tests).
bool acceptable_maker_service_url(std::string_view url);

// Initial password of the seeded administrator account (HARLUN_ADMIN_INITIAL_PASSWORD).
std::string admin_initial_password();
// Initial password of the shared "public" account (HARLUN_PUBLIC_INITIAL_PASSWORD).
std::string public_initial_password();
// The machine identifier to pose as (HARLUN_MACHINE_ID); empty when unset, so tests can act
// as another computer.
std::string machine_id_override();
// How long a cloud backup transfer may move fewer than 1 KiB a second before it stops: 30 s;
// HARLUN_CLOUD_STALL_SECONDS (a whole number from 1 to 30) shortens it for tests.
int cloud_stall_seconds();
// The free space below which the data folder's disk takes no more uploads: 2 GiB;
// HARLUN_UPLOAD_FREE_SPACE_FLOOR (a whole number of bytes) replaces it, so that tests can put
// the floor above the real free space. Read at every call.
std::uint64_t upload_free_space_floor();
// Reads HARLUN_<name>, falling back to the given default when unset or empty.
std::string env_or(const char* name, const std::string& fallback);

}  // namespace pos::config
