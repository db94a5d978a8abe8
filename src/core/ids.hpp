#pragma once
#include <string>
#include <string_view>

namespace pos {
// A random UUID version 4 in lower-case hyphenated form.
std::string new_uuid();
// A short record id: the prefix followed by the first 12 hexadecimal digits of a new random
// UUID version 4 (lower case, hyphens dropped), such as "mt_3f9a0c1b2d4e".
std::string short_id(std::string_view prefix);
}  // namespace pos
