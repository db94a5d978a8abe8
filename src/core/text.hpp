// Small text helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pos {

std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);
// Whether a text is valid UTF-8.
bool valid_utf8(std::string_view s);
// The text with each byte that does not start a valid UTF-8 sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace pos
