#include "app/setup.hpp"

#include <cstdio>
#include <functional>
#include <string>

#include "app/update_state.hpp"
#include "commands/backup/backup.hpp"
#include "commands/customer/customer.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "lan/idempotency.hpp"
#include "platform/data_dir.hpp"
#include "security/password.hpp"

namespace pos::app {

namespace {

using DamageListener = std::function<void(const std::string&)>;

// The store's start checks: at the start, and again on the store a restore or a new blank
// store puts in place (commands::backup::run_store_start). Only init_db's failure is returned;
// the steps after it print their own.
Status start_store(const db::BackupCounter& backups, const DamageListener& tell_damage) {
    POS_TRY(db::init_db(security::hash_password, backups));
    if (auto conn = db::get_connection()) {
        if (auto s = db::refresh_statistics(*conn); !s)
            std::fprintf(stderr, "Failed to refresh planner statistics: %s\n", s.error().c_str());
        // Day-old answers of device writes go at start, and then every hour (lan/idempotency).
        lan::prune_request_keys_when_due(*conn);
    }
    if (auto r = commands::customer::remove_unclaimed_device_photos(); !r)
        std::fprintf(stderr, "Failed to remove unclaimed device photos: %s\n", r.error().c_str());
    db::start_store_integrity_check(tell_damage);
    return ok();
}

}  // namespace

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
    const DamageListener tell_damage = [&app](const std::string& text) {
        app.emit_held("store-damaged", Json{{"message", text}}, [] {});
    };
    db::on_store_damaged(tell_damage);
    commands::backup::set_store_start([tell_damage] { return start_store({}, tell_damage); });
    if (auto r = start_store(&commands::backup::count_backups_without_store, tell_damage); !r) {
        std::fprintf(stderr, "Database initialization error: %s\n", r.error().c_str());
    } else {
        commands::backup::remove_unfinished_files_at_start();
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
