#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"

namespace pos::harness {

struct ServeOptions {
    int port = 0;
    std::filesystem::path web_dir;
    std::filesystem::path shim_file;
};

// One call through the real dispatcher, answered in the window's envelope.
std::string run_call(AppHandle& app, std::string name, Json args);
int serve(AppHandle& app, const ServeOptions& opt);
// The TypeScript interfaces of the records the rows answer and read (ui/src/shell/records.gen.ts),
// or why they cannot be written (two records of one name, a member type with no form).
Result<std::string> records_ts();
// The keys each LAN name needs with {} arguments, one line per requirement ("all: k1 k2 =
// names", "any: ...", "none: = ...", "staff: = ..."), as tests/blackbox/lan/permissions.txt
// holds them; or which name's keys no line can say.
Result<std::string> permissions_table();

}  // namespace pos::harness
