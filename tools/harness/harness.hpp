#pragma once

#include <filesystem>
#include <string>

#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"

namespace pos::harness {

struct ServeOptions {
    int port = 0;
    std::filesystem::path web_dir;
    std::filesystem::path shim_file;
};

std::string answer_line(const dispatch::Reply& a);
std::string run_call(AppHandle& app, const std::string& name, const std::string& args_text);
int serve(AppHandle& app, const ServeOptions& opt);

}  // namespace pos::harness
