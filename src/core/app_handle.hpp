// What a command implementation may ask of the application hosting it: events to the window,
// the host's save dialog and folders, and the end of the application. The desktop host
// implements it over the window; the test harness implements it headless.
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

// What the save dialog gave back: a file-system path, a target the user named as a URL instead
// of a path, or neither when the user cancelled.
struct SaveChoice {
    std::optional<std::filesystem::path> path;
    std::optional<std::string> url;
    bool cancelled() const { return !path && !url; }
};

class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // Sends a named event to the page; callable from any thread.
    virtual void emit(std::string_view event, const Json& payload) = 0;
    // Asks the user for a file to save; callable from any thread (the dialog runs on the
    // window's main loop and the caller waits).
    virtual SaveChoice save_dialog(const std::string& title, const std::string& default_name,
                                   const std::vector<FileFilter>& filters) = 0;
    // The host's per-application configuration folder.
    virtual std::filesystem::path app_config_dir() = 0;
    // Ends the application with the exit code once the events already emitted are passed on;
    // callable from any thread.
    virtual void exit_application(int code) = 0;
};

}  // namespace pos
