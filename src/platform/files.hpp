// Whole-file access.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace pos::platform {

// Writes the bytes as the whole file: a missing file is created, an existing one truncated.
// Error: the system's description of the failure.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace pos::platform
