// The registration point of the start-up services. A subsystem that brings one of them puts
// its function into its slot here (and links its library into pos_app_core in
// src/app/CMakeLists.txt).
#include "app/services.hpp"

#include "blob.hpp"
#include "commands/industry_sync/industry_sync.hpp"
#include "commands/updater/updater.hpp"
#include "core/clock.hpp"
#include "db/summaries.hpp"
#include "host/web_files.hpp"
#include "lan/mdns.hpp"
#include "lan/server.hpp"
#include "platform/config.hpp"

namespace pos::app {
namespace {

// The LAN service on all interfaces (HARLUN_LAN_ADDRESS narrows it, for tests) at the port of
// the setting `api_port`; it prints its own error line when it cannot serve.
void run_lan_server_task(AppHandle& app) {
    lan::ServerOptions options;
    options.address = config::env_or("LAN_ADDRESS", options.address);
    options.builtin_web_files = [](std::string_view path) {
        return host::get_file(host::builtin_web_files(), path);
    };
    lan::run_server(app, std::move(options));
}

// The updater program file from the block this program carries.
Status ensure_embedded_updater_file(AppHandle& app) {
    return commands::updater::ensure_updater_file(app, updater::embedded_updater());
}

// The daily summaries that an upgrade dropped (or a new store lacks), filled before the
// owner's first long report asks for them.
void fill_summaries_task(AppHandle&) {
    db::fill_summaries(today_text());
}

}  // namespace

const StartupServices& startup_services() {
    static const StartupServices services{
        &ensure_embedded_updater_file,
        {{
            {"API server", &run_lan_server_task},
            {"mDNS", &lan::advertise_mdns},
            {"industry sync", &commands::industry_sync::sync_industry_configs_on_start},
            {"summaries", &fill_summaries_task},
        }},
    };
    return services;
}

}  // namespace pos::app
