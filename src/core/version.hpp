// The program's version, shown by the window, the LAN service and the update check.
#pragma once

#include <string_view>

namespace pos {

inline constexpr std::string_view kAppVersion = "3.0.2";

}  // namespace pos
