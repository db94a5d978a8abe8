// Phone numbers for eyes (and services) that may not see them whole: the phone and tablet
// lists of accounts without customer.view_sensitive, and every prompt sent to the AI service.
#pragma once

#include <optional>
#include <string>

namespace pos {

// Absent stays absent; allowed keeps the phone exactly as stored. Otherwise the trimmed phone
// of 7 or more characters shows its first 3, "*****" and its last 3 characters; a shorter one
// becomes one "*" per character; an empty one stays empty. Characters, not bytes, are counted.
std::optional<std::string> mask_phone(const std::optional<std::string>& phone, bool allowed);

}  // namespace pos
