/*
 * Builds the record that describes the application to the host, finds its configuration folder,
 * and creates that folder together with the plug-in database.
 */
#include "host/host_config.hpp"

#include <cstdlib>
#include <system_error>

#include "db/sqlite.hpp"
#include "host/csp.hpp"
#include "host/window_icon.hpp"

namespace pos::host {

HostConfig build_app_context(const WebFileTable& files) {
    HostConfig c;
    c.product_name = kProductName;
    c.version = kVersion;
    c.identifier = kIdentifier;
    c.package_name = kPackageName;
    c.window.title = kProductName;
    c.csp = base_policy();
    c.plugins = {{"sql", {{"preload", Json::array({"sqlite:harlunai.db"})}}},
                 {"updater", {{"endpoints", Json::array()}, {"pubkey", ""}}}};
    c.dev_url = kDevServerUrl;
#ifdef POS_DEVELOPMENT_BUILD
    c.development = true;
#endif
    // Only the address is kept, so the table must outlive the returned record and its copies.
    c.web_files = &files;
    c.window_icon = window_icon_rgba();
    c.grants = GrantTable::build(c.development);
    return c;
}

std::filesystem::path app_config_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts: "conf" is passed over for HOME, and an unset or
    // empty HOME gives "./.config".
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / kIdentifier;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / kIdentifier;
}

Status open_sql_preload(const std::filesystem::path& config_dir) {
    std::error_code ec;
    // A folder that already exists is not an error, so later starts pass.
    std::filesystem::create_directories(config_dir, ec);
    if (ec) return fail("创建配置目录失败: " + ec.message());
    auto conn = POS_TRY(db::Connection::open(config_dir / "harlunai.db"));
    (void)conn;
    return ok();
}

}  // namespace pos::host
