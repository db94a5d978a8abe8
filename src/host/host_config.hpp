// The fixed record that tells the desktop host what the application is and how to present it:
// identity, the one window, the security policy, plug-in settings, built-in files and grants.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/json.hpp"
#include "host/grants.hpp"
#include "host/identity.hpp"
#include "host/web_files.hpp"

namespace pos::host {

inline constexpr std::string_view kDevServerUrl = "http://localhost:1420/";

struct WindowConfig {
    std::string label = "main";
    std::string entry = "index.html";
    std::string title;
    int width = 1440, height = 900;          // logical pixels
    int min_width = 1200, min_height = 700;  // no maximum
    bool centred = true;
    bool resizable = true;
    bool decorations = true;
    bool zoom_hotkeys = false;
};

struct HostConfig {
    std::string product_name, version, identifier, package_name;
    WindowConfig window;
    std::string csp;  // without the script hashes, which are added per document
    Json plugins;     // settings per host plug-in
    std::string dev_url;
    bool development = false;  // load from the development server, admit its origins
    const WebFileTable* web_files = nullptr;
    // The window's icon: kWindowIconSize square, RGBA row by row.
    std::span<const std::uint8_t> window_icon;
    GrantTable grants;
};

HostConfig build_app_context(const WebFileTable& files);

// The host's configuration folder of the application: the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config) joined with the identifier.
std::filesystem::path app_config_dir();

// The SQL plug-in's start: creates the configuration folder and its preloaded "harlunai.db".
// No page and no command uses that database; it is not the store database.
Status open_sql_preload(const std::filesystem::path& config_dir);

}  // namespace pos::host
