// What a command implementation may ask of the application hosting it: events to the window,
// the host's save dialog and folders. The desktop host implements it over the window; the
// test harness implements it headless.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace pos {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // Sends a named event to the page; callable from any thread.
    virtual void emit(std::string_view event, const Json& payload) = 0;
    // Asks the user for a file to save; nothing when cancelled.
    virtual std::optional<std::filesystem::path> save_dialog(
        const std::string& title, const std::string& default_name,
        const std::vector<FileFilter>& filters) = 0;
    // The host's per-application configuration folder.
    virtual std::filesystem::path app_config_dir() = 0;
};

}  // namespace pos
