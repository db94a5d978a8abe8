#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pos::dispatch {

enum class Runs { in_place, task };

struct CommandInfo {
    std::string_view name;
    Runs runs;
};

inline constexpr std::size_t kCommandCount = 193;

const std::array<CommandInfo, kCommandCount>& command_table();
// The table's row for a name compared byte for byte, or nullptr.
const CommandInfo* find_command(std::string_view name);

}  // namespace pos::dispatch
