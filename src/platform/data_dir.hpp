// The per-user data directory: the profile folder (USERPROFILE, else HOME) joined with
// ".harlun-pos". Asked for at each use, never cached, so a changed environment moves it.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace pos::platform {

Result<std::filesystem::path> user_data_dir();
// As user_data_dir, and creates the folder with every missing parent.
Result<std::filesystem::path> ensure_data_dir();

}  // namespace pos::platform
