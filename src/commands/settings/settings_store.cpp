// The settings table: the getter every family reads through, the map of all settings and the
// generic writer.
#include "core/clock.hpp"
#include "db/store.hpp"
#include "settings.hpp"
#include "settings_rows.hpp"

namespace pos::commands::settings {

std::optional<std::string> get_setting(std::string_view key) {
    // A connection of its own, so a caller's open transaction never colours the read.
    auto conn = db::get_connection();
    if (!conn) return std::nullopt;
    return get_setting(*conn, key);
}

std::optional<std::string> get_setting(db::Connection& conn, std::string_view key) {
    auto st = conn.prepare(kSettingValueSql);
    if (!st || !st->bind({key})) return std::nullopt;
    auto has = st->step();
    if (!has || !*has) return std::nullopt;
    auto value = st->row().text(0);
    if (!value) return std::nullopt;
    return std::move(*value);
}

SettingsMap load_settings_map(db::Statement& rows) {
    SettingsMap out;
    for (;;) {
        auto more = rows.step();
        if (!more || !*more) break;
        auto row = rows.row();
        auto key = row.text(0);
        auto value = row.text(1);
        if (!key || !value) continue;
        if (*key == kCloudBackupPasswordKey) continue;
        out.insert_or_assign(std::move(*key), std::move(*value));
    }
    return out;
}

SettingsMap settings_map_from_pairs(std::span<const std::pair<std::string, std::string>> pairs) {
    SettingsMap out;
    for (const auto& [k, v] : pairs) out.insert_or_assign(k, v);
    return out;
}

Result<SettingsMap> get_settings() {
    auto conn = POS_TRY(db::get_connection());
    auto st = POS_TRY_CTX(conn.prepare("SELECT key, value FROM settings"),
                          "Failed to prepare settings query: ");
    POS_TRY_CTX(st.bind({}), "Failed to query settings: ");
    return load_settings_map(st);
}

Status upsert_setting_row(db::Connection& conn, const std::string& key, const std::string& value,
                          const std::string& stamp) {
    POS_TRY(
        conn.execute("INSERT INTO settings (key, value, created_at, updated_at) "
                     "VALUES (?1, ?2, ?3, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET value = ?2, updated_at = ?3",
                     {key, value, stamp}));
    return ok();
}

Status update_setting(std::string key, std::string value) {
    // The cloud password is kept only sealed to this machine, which the cloud configuration
    // command does: a plain text through here would sit in the store as it is.
    if (key == kCloudBackupPasswordKey) return fail(unsupported_setting(key));
    POS_TRY(check_setting_value(key, value));
    auto conn = POS_TRY(db::get_connection());
    std::string stamp = now_text();
    // The stored cloud password stays bound to its server and user: rewriting either drops it
    // in the same transaction, so a new address never receives it.
    if (key != "cloud_backup_url" && key != "cloud_backup_username") {
        POS_TRY_CTX(upsert_setting_row(conn, key, value, stamp), "Failed to update setting: ");
        if (key == "mobile_access_enabled") end_device_sessions_if_closed(conn);
        return ok();
    }
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to update setting: ");
    auto before = conn.query_value<std::string>("SELECT value FROM settings WHERE key = ?1", {key});
    POS_TRY_CTX(upsert_setting_row(conn, key, value, stamp), "Failed to update setting: ");
    if (!before || *before != value) {
        POS_TRY_CTX(conn.execute("UPDATE settings SET value = '', updated_at = ?2 "
                                 "WHERE key = ?1 AND value <> ''",
                                 {kCloudBackupPasswordKey, stamp}),
                    "Failed to update setting: ");
    }
    POS_TRY_CTX(tx.commit(), "Failed to update setting: ");
    return ok();
}

}  // namespace pos::commands::settings
