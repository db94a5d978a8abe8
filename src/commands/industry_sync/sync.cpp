/*
 * Downloads the industry catalogue and stores it locally. The stored version goes out with the
 * request; an answer marked unchanged ends the run before anything is written. Any other answer is
 * written in one transaction, types, configuration values and version together, so a run that
 * fails midway keeps the old version along with the old data.
 */
#include <cstdio>

#include "commands/industry_sync/industry_sync.hpp"
#include "commands/settings/settings.hpp"
#include "commands/settings/settings_rows.hpp"
#include "core/clock.hpp"
#include "core/record_json.hpp"
#include "db/store.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"

namespace pos::commands::industry_sync {
namespace {

constexpr std::string_view kVersionKey = "industry_config_version";
// The maker's service as the sync's failures name it.
constexpr std::string_view kService = "行业配置服务";

}  // namespace

std::string get_industry_config_version() {
    return settings::get_setting(kVersionKey).value_or("");
}

Status write_industry_sync(db::Connection& conn, const SyncResponse& a) {
    // Cleared first, so that a type the answer no longer lists disappears; an answer without types
    // leaves the cache empty.
    if (auto r = conn.execute("DELETE FROM industry_types_cache"); !r)
        return fail("Clear types cache failed: " + r.error());
    for (const auto& t : a.types)
        if (auto r = conn.execute("INSERT OR REPLACE INTO industry_types_cache (name, label, "
                                  "sort_order) VALUES (?1, ?2, ?3)",
                                  {t.name, t.label, t.sort_order});
            !r)
            return fail("Insert type cache failed: " + r.error());
    // Unlike the types, these rows are not cleared: a pair of industry_type and config_key that
    // the answer leaves out keeps its old value.
    for (const auto& c : a.configs)
        if (auto r = conn.execute(
                "INSERT INTO industry_ai_config (industry_type, config_key, config_value) "
                "VALUES (?1, ?2, ?3) ON CONFLICT(industry_type, config_key) "
                "DO UPDATE SET config_value = excluded.config_value",
                {c.industry_type, c.config_key, c.config_value});
            !r)
            return fail("Update config failed: " + r.error());
    // Goes through the same connection as the rows above, so the version is committed or rolled
    // back with them.
    if (auto r =
            settings::upsert_setting_row(conn, std::string(kVersionKey), a.version, now_text());
        !r)
        return fail("Save version failed: " + r.error());
    return ok();
}

Result<IndustrySyncResult> sync_industry_configs() {
    std::string version = get_industry_config_version();
    auto client = POS_TRY(net::create_http_client());
    net::Request request = net::get(config::maker_service_base_url() + "/api/industry/config/sync");
    // Percent-encoded, so a stored version can never change the query's shape.
    request.query = {{"version", version}};
    net::Exchange e = client.exchange(request);
    if (!e.response) return fail("Sync request failed: " + net::failure_text(*e.failure, kService));
    if (!e.response->success())
        return fail("Sync server returned " + net::status_text(e.response->status));
    // A response can come with a failure when the status arrived but the body did not. Tested
    // after the status, so a 500 with a broken body is reported as 500, and before parsing, so a
    // partial body is not read.
    if (e.failure)
        return fail("Parse sync response failed: " + net::failure_text(*e.failure, kService));
    auto answer = read_sync_response(e.response->body);
    if (!answer) return fail("Parse sync response failed: error decoding response body");
    if (answer->unchanged) return IndustrySyncResult{false, 0, 0};

    // The database is opened for writing only after the download, so no write lock is held while
    // waiting for the network.
    auto conn = POS_TRY(db::get_connection());
    // Immediate takes SQLite's write lock at the start, so a competing writer shows up here and
    // not halfway through the writes.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return fail("Begin transaction failed: " + tx.error());
    if (auto r = write_industry_sync(conn, *answer); !r) {
        tx->rollback();
        return fail("Sync failed (rolled back): " + r.error());
    }
    if (auto r = tx->commit(); !r) return fail("Commit failed: " + r.error());
    std::printf("Industry config synced: %zu types, %zu configs, version %s\n",
                answer->types.size(), answer->configs.size(), answer->version.c_str());
    std::fflush(stdout);
    return IndustrySyncResult{true, answer->types.size(), answer->configs.size()};
}

void sync_industry_configs_on_start(AppHandle&) {
    (void)sync_industry_configs();
}

}  // namespace pos::commands::industry_sync
