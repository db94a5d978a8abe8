// Phone numbers on the phone and tablet lists: shown whole only to accounts holding
// customer.view_sensitive.
#pragma once

#include <optional>
#include <string>

namespace pos::lan {

// Absent stays absent; allowed keeps the phone exactly as stored. Otherwise the trimmed phone
// of 7 or more characters shows its first 3, "*****" and its last 3 characters; a shorter one
// becomes one "*" per character; an empty one stays empty. Characters, not bytes, are counted.
std::optional<std::string> mask_phone(const std::optional<std::string>& phone, bool allowed);

}  // namespace pos::lan
