// The program's version, shown by the window, the LAN service and the update check.
#pragma once

#include <string_view>

namespace pos {

inline constexpr std::string_view kAppVersion = "3.0.2";
// The day this version was released (the AppStream release entry); changes with the version.
inline constexpr std::string_view kAppReleaseDate = "2026-12-16";

}  // namespace pos
