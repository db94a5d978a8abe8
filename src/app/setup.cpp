#include "app/setup.hpp"

#include <cstdio>

#include "app/update_state.hpp"
#include "commands/backup/backup.hpp"
#include "commands/customer/customer.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "lan/idempotency.hpp"
#include "platform/data_dir.hpp"
#include "security/password.hpp"

namespace pos::app {

void setup_application(host::DesktopApp& app) {
    setup_application(app, startup_services());
}

void setup_application(host::DesktopApp& app, const StartupServices& services) {
    if (services.ensure_updater_file) {
        if (auto r = services.ensure_updater_file(app); !r)
            std::fprintf(stderr, "Failed to prepare update.exe: %s\n", r.error().c_str());
    }
    // A page already showing learns of damage met by any statement from this event; a page
    // loaded later reads it in the refusal of its first command.
    const auto tell_damage = [&app](const std::string& text) {
        app.emit_held("store-damaged", Json{{"message", text}}, [] {});
    };
    db::on_store_damaged(tell_damage);
    if (auto r =
            db::init_db(security::hash_password, &commands::backup::count_backups_without_store);
        !r) {
        std::fprintf(stderr, "Database initialization error: %s\n", r.error().c_str());
    } else {
        if (auto conn = db::get_connection()) {
            if (auto s = db::refresh_statistics(*conn); !s)
                std::fprintf(stderr, "Failed to refresh planner statistics: %s\n",
                             s.error().c_str());
            // Day-old answers of device writes go at start, and then every hour (lan/idempotency).
            lan::prune_request_keys_when_due(*conn);
        }
        commands::backup::remove_unfinished_files_at_start();
        if (auto r = commands::customer::remove_unclaimed_device_photos(); !r)
            std::fprintf(stderr, "Failed to remove unclaimed device photos: %s\n",
                         r.error().c_str());
        db::start_store_integrity_check(tell_damage);
    }
    if (auto dir = platform::ensure_data_dir()) {
        report_update_outcome(*dir, [&app](std::string_view event, const Json& payload,
                                           std::function<void()> delivered) {
            app.emit_held(event, payload, std::move(delivered));
        });
    }
    std::fflush(stdout);
    std::fflush(stderr);
    start_service_threads(services.threads, app);
}

}  // namespace pos::app
