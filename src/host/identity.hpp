// What the program is called and how it is known: the application identity and the executable's
// version record. The window, the host's folders and the generated desktop entry, AppStream
// metadata and icons all read these, so they cannot drift apart.
#pragma once

#include <string_view>

#include "core/version.hpp"

namespace pos::host {

inline constexpr std::string_view kProductName = "禾伦AI智慧门店";
inline constexpr std::string_view kVersion = kAppVersion;
inline constexpr std::string_view kReleaseDate = kAppReleaseDate;
inline constexpr std::string_view kIdentifier = "com.harlunai.app";
inline constexpr std::string_view kPackageName = "harlun-ai";
// The version record's company and file description.
inline constexpr std::string_view kCompanyName = "harlunai";
inline constexpr std::string_view kFileDescription = kProductName;
// The installed program's name, which is also the window's class.
inline constexpr std::string_view kExecutableName = "harlun-pos";

}  // namespace pos::host
