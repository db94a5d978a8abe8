// Registry rows that echo what each kind of argument spec read: the reader tests compare the
// echoes road by road, and the fuzz target feeds them any argument object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/registry.hpp"

namespace pos::test {

struct Pair {
    std::optional<std::string> name;
    std::int64_t n = 0;
    static constexpr std::string_view record_name = "Pair";
    static constexpr auto fields() {
        return std::tuple{decode::field("name", &Pair::name), decode::field("n", &Pair::n)};
    }
};
inline void to_json(OJson& j, const Pair& p) {
    j = OJson{{"name", opt_json(p.name)}, {"n", p.n}};
}

// get_customers (every kind of plain spec, defaults and aliases), delete_customer_photo (LAN key
// spellings) and create_customer (a record under "data").
inline void add_reading_rows(dispatch::Registry& reg) {
    using namespace pos::dispatch;
    reg.add(
        "get_customers",
        [](std::optional<std::int64_t> page, std::optional<std::int64_t> per_page, std::string id,
           std::vector<std::string> keys, std::map<std::string, std::string> m,
           std::optional<bool> flag, double rate) -> Result<OJson> {
            return OJson{{"page", opt_json(page)},
                         {"per_page", opt_json(per_page)},
                         {"id", id},
                         {"keys", keys},
                         {"m", m},
                         {"flag", opt_json(flag)},
                         {"rate", rate}};
        },
        opt_i64("page").or_default(1), opt_i64("perPage"), text("customerId").or_key("id"),
        texts("permissionKeys"), text_map("dataScopes"), opt_flag("isActive"),
        number("rate").or_default(2.5));
    reg.add(
           "delete_customer_photo", [](std::string id) -> Result<std::string> { return id; },
           text("photoId").lan_keys("photoId", "photo_id", "id"))
        .lan(LanReply::value);
    reg.add(
           "create_customer", [](Pair p) -> Result<Pair> { return p; }, record<Pair>("data"))
        .lan(LanReply::value);
}

}  // namespace pos::test
