// Whole-file access.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace pos::platform {

// Writes the bytes as the whole file: a missing file is created, an existing one truncated.
// Error: the system's description of the failure.
Status write_whole_file(const std::filesystem::path& file, std::string_view bytes);
// Creates a new file (never an existing one, never through a symbolic link) with the mode, not
// narrowed by the umask, and writes the bytes. Error: the system's description.
Status write_new_file(const std::filesystem::path& file, std::string_view bytes, unsigned mode);
// Makes the file the owner's alone (0600): a missing one is created empty with that mode
// (never through a symbolic link), an existing one loses its group and other bits.
Status make_owner_only_file(const std::filesystem::path& file);
// The system's description of an errno value.
std::string system_error_text(int error);

}  // namespace pos::platform
