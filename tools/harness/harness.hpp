#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/wire_type.hpp"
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
// The TypeScript form of a wire type as records.gen.ts writes a member of it, each record it
// names added to `named`; a fault for a type with no form (a page, a writer of its own).
Result<std::string> ts_type(const WireType& t, std::set<std::string>* named = nullptr);
// The typed map of the desktop's commands from the rows' arguments and answers
// (ui/src/shell/commands.gen.ts), or why it cannot be written.
Result<std::string> commands_ts();
// The keys each LAN name needs with {} arguments, one line per requirement ("all: k1 k2 =
// names", "any: ...", "none: = ...", "staff: = ..."), as tests/blackbox/lan/permissions.txt
// holds them; or which name's keys no line can say.
Result<std::string> permissions_table();

}  // namespace pos::harness
