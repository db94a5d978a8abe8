// The industry configuration catalogue of the maker's service: downloaded at every start and
// on demand into the type cache, the AI configuration values and the stored catalogue version;
// and the cached types read back without asking the service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::industry_sync {

struct IndustryTypeItem {
    std::string name;
    std::string label;
    std::int64_t sort_order = 0;
};

struct IndustryConfigItem {
    std::string industry_type;
    std::string config_key;
    std::string config_value;
};

struct SyncResponse {
    std::string version;
    std::vector<IndustryTypeItem> types;
    std::vector<IndustryConfigItem> configs;
    bool unchanged = false;
};

// The strict reader: every field present once with its type, unknown keys skipped, nothing
// after the value. The error says what was wrong (for tests; callers show their own text).
Result<SyncResponse> read_sync_response(std::string_view body);

struct IndustrySyncResult {
    bool synced = false;
    std::uint64_t types_count = 0;
    std::uint64_t configs_count = 0;

    static constexpr auto fields() {
        using R = IndustrySyncResult;
        return std::tuple{field("synced", &R::synced), field("types_count", &R::types_count),
                          field("configs_count", &R::configs_count)};
    }
};

// One cached industry type.
struct IndustryType {
    std::string name;
    std::string label;
    std::int64_t sort_order = 0;

    static constexpr auto fields() {
        using R = IndustryType;
        return std::tuple{field("name", &R::name), field("label", &R::label),
                          field("sort_order", &R::sort_order)};
    }
};

// The stored catalogue version; "" when absent or unreadable.
std::string get_industry_config_version();
// The writes of a stored download inside the caller's transaction.
Status write_industry_sync(db::Connection& conn, const SyncResponse& answer);

// One sync run.
Result<IndustrySyncResult> sync_industry_configs();
// The start-up run on its own thread; its failure is dropped.
void sync_industry_configs_on_start(AppHandle& app);

Result<std::vector<IndustryType>> get_industry_types_cached();

}  // namespace pos::commands::industry_sync
