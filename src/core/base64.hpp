// Standard Base64 (RFC 4648, "+" and "/", canonical "=" padding, no white space).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace pos {

std::string base64_encode(std::string_view bytes);
// Failure texts: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}.", "Invalid padding".
Result<std::string> base64_decode_strict(std::string_view text);

}  // namespace pos
