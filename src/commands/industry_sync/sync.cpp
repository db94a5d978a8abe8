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

template <class J>
void write(J& j, const IndustrySyncResult& v) {
    j = J::object();
    j["synced"] = v.synced;
    j["types_count"] = v.types_count;
    j["configs_count"] = v.configs_count;
}

// Reads the fields of one object by exact key; each must be present once.
class FieldReader {
  public:
    FieldReader(const StrictJson& doc, const Json& obj, std::string path)
        : doc_(doc), obj_(obj), path_(std::move(path)) {}

    Result<const Json*> field(const char* key) const {
        if (!obj_.is_object()) return fail(path_ + ": not an object");
        auto it = obj_.find(key);
        if (it == obj_.end()) return fail(std::string("missing field `") + key + "` at " + path_);
        if (doc_.is_repeated(path_ + "/" + key))
            return fail(std::string("duplicate field `") + key + "` at " + path_);
        return &*it;
    }
    Result<std::string> text(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_string()) return fail(std::string("`") + key + "` is not a string");
        return v->get<std::string>();
    }
    Result<std::int64_t> integer(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (v->is_number_integer()) return v->get<std::int64_t>();
        if (v->is_number_unsigned() &&
            v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(v->get<std::uint64_t>());
        return fail(std::string("`") + key + "` is not a 64-bit integer");
    }
    Result<bool> flag(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_boolean()) return fail(std::string("`") + key + "` is not a boolean");
        return v->get<bool>();
    }
    Result<const Json*> array(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_array()) return fail(std::string("`") + key + "` is not an array");
        return v;
    }
    const std::string& path() const { return path_; }

  private:
    const StrictJson& doc_;
    const Json& obj_;
    std::string path_;
};

Result<IndustryTypeItem> read_type(const FieldReader& r) {
    IndustryTypeItem t;
    t.name = POS_TRY(r.text("name"));
    t.label = POS_TRY(r.text("label"));
    t.sort_order = POS_TRY(r.integer("sort_order"));
    return t;
}

Result<IndustryConfigItem> read_config(const FieldReader& r) {
    IndustryConfigItem c;
    c.industry_type = POS_TRY(r.text("industry_type"));
    c.config_key = POS_TRY(r.text("config_key"));
    c.config_value = POS_TRY(r.text("config_value"));
    return c;
}

template <class T, class F>
Result<std::vector<T>> read_list(const StrictJson& doc, const Json& list, const std::string& path,
                                 F&& read) {
    std::vector<T> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        FieldReader r(doc, list[i], path + "/" + std::to_string(i));
        out.push_back(POS_TRY(read(r)));
    }
    return out;
}

}  // namespace

POS_RECORD_JSON(IndustrySyncResult)

Result<SyncResponse> read_sync_response(std::string_view body) {
    auto doc = POS_TRY(parse_json_strict(body));
    FieldReader top(doc, doc.value, "");
    SyncResponse s;
    s.version = POS_TRY(top.text("version"));
    const Json* types = POS_TRY(top.array("types"));
    const Json* configs = POS_TRY(top.array("configs"));
    s.unchanged = POS_TRY(top.flag("unchanged"));
    s.types = POS_TRY(read_list<IndustryTypeItem>(doc, *types, "/types", read_type));
    s.configs = POS_TRY(read_list<IndustryConfigItem>(doc, *configs, "/configs", read_config));
    return s;
}

std::string get_industry_config_version() {
    return settings::get_setting(kVersionKey).value_or("");
}

Status write_industry_sync(db::Connection& conn, const SyncResponse& a) {
    if (auto r = conn.execute("DELETE FROM industry_types_cache"); !r)
        return fail("Clear types cache failed: " + r.error());
    for (const auto& t : a.types)
        if (auto r = conn.execute("INSERT OR REPLACE INTO industry_types_cache (name, label, "
                                  "sort_order) VALUES (?1, ?2, ?3)",
                                  {t.name, t.label, t.sort_order});
            !r)
            return fail("Insert type cache failed: " + r.error());
    for (const auto& c : a.configs)
        if (auto r = conn.execute(
                "INSERT INTO industry_ai_config (industry_type, config_key, config_value) "
                "VALUES (?1, ?2, ?3) ON CONFLICT(industry_type, config_key) "
                "DO UPDATE SET config_value = excluded.config_value",
                {c.industry_type, c.config_key, c.config_value});
            !r)
            return fail("Update config failed: " + r.error());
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
    if (!e.response) return fail("Sync request failed: " + e.failure->message);
    if (!e.response->success())
        return fail("Sync server returned " + net::status_text(e.response->status));
    if (e.failure) return fail("Parse sync response failed: " + e.failure->message);
    auto answer = read_sync_response(e.response->body);
    if (!answer) return fail("Parse sync response failed: error decoding response body");
    if (answer->unchanged) return IndustrySyncResult{false, 0, 0};

    auto conn = POS_TRY(db::get_connection());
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
