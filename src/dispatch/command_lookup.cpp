/*
 * Scans the command table from its start, so the first of two equal names wins.
 */
#include "dispatch/command_table.hpp"

namespace pos::dispatch {

const CommandInfo* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace pos::dispatch
