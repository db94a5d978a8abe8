// The desktop window host (GTK 3 + WebKitGTK 4.1), seen from the rest of the program without
// any toolkit header: run the window until it closes, with a set-up step run once when the
// event loop starts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "host/host_config.hpp"

namespace pos::host {

// The application handle of the running window.
class DesktopApp : public AppHandle {
  public:
    // Holds the event until the page listens for it and delivers it once; delivered() runs on
    // the main loop after the page's listener received it. Any thread.
    virtual void emit_held(std::string_view event, const Json& payload,
                           std::function<void()> delivered) = 0;
    // Writes a PNG of the window's page; done runs on the main loop.
    virtual void save_snapshot(const std::filesystem::path& png,
                               std::function<void(Status)> done) = 0;
    // Ends the event loop (main loop only).
    virtual void quit() = 0;
};

using SetupStep = std::function<void(DesktopApp&)>;

// Observers for the real-window test; the program sets none.
struct HostHooks {
    std::function<void(DesktopApp&, const std::string& title)> on_page_title;
};

// Opens the window of the configuration and runs the event loop on the calling thread until
// the window closes. The error text when the host cannot start (no display, for example).
Status run_host(HostConfig config, SetupStep setup, HostHooks hooks = {});
// The exit code the application asked for (exit_application), 0 when it asked for none.
int requested_exit_code();

}  // namespace pos::host
