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
// The TypeScript interfaces of the records (ui/src/shell/records.gen.ts).
std::string records_ts();
// The commands whose answer is a record that records_ts leaves out, one line each ("NAME answers
// TYPE, which the record list does not hold"); empty when every such record is written.
std::vector<std::string> unlisted_answers();

}  // namespace pos::harness
