// The bridge's own get_settings: every readable row on the request's connection as one object,
// the cloud backup's secret left out as on the desktop.
#include "commands/settings/settings.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::settings {

namespace {

ApiResult<Json> get_settings(BridgeCtx& ctx) {
    auto st = ctx.conn.prepare("SELECT key, value FROM settings");
    if (!st) return std::unexpected(query_failed());
    Json out = Json::object();
    for (auto& [key, value] : commands::settings::load_settings_map(*st)) out[key] = value;
    return out;
}

}  // namespace

void register_queries(Queries& q) {
    q.query("get_settings", &get_settings);
}

}  // namespace pos::lan::bridge::settings
