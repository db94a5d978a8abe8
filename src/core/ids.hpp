#pragma once
#include <string>

namespace pos {
// A random UUID version 4 in lower-case hyphenated form.
std::string new_uuid();
}  // namespace pos
