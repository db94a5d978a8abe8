// The process services the update needs: the running program's path and id, a private
// temporary folder, starting a program detached, and whether a process or program still runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace pos::platform {

// The full path of the running program file (/proc/self/exe).
Result<std::filesystem::path> current_exe_path();
std::uint32_t current_pid();

// A fresh folder only this user can enter (mode 0700), made under $TMPDIR, else /tmp, so no
// fixed name in a shared folder can be taken over by someone else.
Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

// Starts the program with no arguments in a session of its own, inheriting environment,
// current folder and standard streams, without waiting for it; it is reaped when it ends
// while this process still runs. Error: why it could not be started.
Status spawn_detached(const std::filesystem::path& program);

// Whether the process runs: it exists (kill(pid, 0) succeeds or is refused) and is not a
// zombie. A probe that cannot tell counts as gone.
bool is_process_running(std::uint32_t pid);
// Whether some process runs a program of that file name (the name of /proc/N/exe, else of
// its first command-line word). An empty name matches nothing here.
bool is_program_running(std::string_view file_name);

}  // namespace pos::platform
