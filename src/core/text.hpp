// Small text helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pos {

// Trims ASCII white space only.
std::string trim(std::string_view s);
// Trims every character with the Unicode White_Space property (U+3000 and U+00A0 included)
// from both ends of UTF-8 text; white space inside stays.
std::string trim_unicode(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);
// Whether a text is valid UTF-8.
bool valid_utf8(std::string_view s);

}  // namespace pos
