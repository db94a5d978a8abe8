// Seed block: the default settings of a new store.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/seed.hpp"

namespace pos::db::seed {

namespace {

// Fills an empty settings table from a fixed compile-time list of key and value pairs. The one
// entry point checks for emptiness first, then runs a single prepared insert once per pair inside
// one transaction. A table that already has rows is left as it is, so a default added to the list
// later does not reach it.
struct DefaultSetting {
    std::string_view key;
    std::string_view value;
};

// Every value is text, also the empty ones; flags are "true"/"false", lists comma-separated.
constexpr std::array<DefaultSetting, 31> kDefaults{{
    {"store_name", "美业门店"},
    {"store_address", ""},
    {"store_phone", ""},
    {"store_logo", ""},
    {"industry_type", "美容"},
    {"currency", "CNY"},
    {"tax_rate", "0"},
    {"points_rate", "1"},
    {"points_name", "积分"},
    {"business_hours_start", "09:00"},
    {"business_hours_end", "21:00"},
    {"appointment_interval", "30"},
    {"enable_sms", "false"},
    {"enable_ai", "false"},
    {"ai_provider", "deepseek"},
    {"ai_api_url", "https://api.deepseek.com/v1"},
    {"ai_model", "deepseek-chat"},
    {"api_port", "5000"},
    {"enable_mdns", "true"},
    {"auto_backup", "false"},
    {"auto_backup_interval_hours", "24"},
    {"backup_path", ""},
    {"receipt_header", ""},
    {"receipt_footer", "谢谢惠顾！"},
    {"enabled_modules",
     "dashboard,customer,appointment,billing,inventory,analytics,employee,backup,settings"},
    {"mobile_access_enabled", "true"},
    {"mobile_access_password", ""},
    {"mobile_phone_modules", "dashboard,customer,appointment,billing"},
    {"mobile_tablet_modules", "dashboard,customer,appointment,billing,inventory,employee"},
    {"mobile_theme", "rose-gold"},
    {"onboarding_completed", "false"},
}};

}  // namespace

Status settings_defaults(Connection& c) {
    if (!POS_TRY(table_empty_strict(c, "settings"))) return ok();
    // One transaction for the whole list: a partly filled table would no longer count as empty, so
    // a later call would skip the missing keys.
    return in_transaction(c, "settings", [&]() -> Status {
        const std::string now = now_text();
        // ?3 appears twice but counts as one parameter, so three bound values fill four columns
        // and both times start equal.
        auto st = POS_TRY(c.prepare(
            "INSERT INTO settings (key, value, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)"));
        // The array's declared size must match its list: with fewer pairs, the leftover entries
        // would be inserted with empty keys.
        for (const auto& s : kDefaults) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            st.reset();
            auto r = st.bind({s.key, s.value, now});
            if (r) r = st.run();
            if (!r)
                return fail(
                    fmt::format("Failed to insert default setting '{}': {}", s.key, r.error()),
                    r.error());
        }
        return ok();
    });
}

}  // namespace pos::db::seed
