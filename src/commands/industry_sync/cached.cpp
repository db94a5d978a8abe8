/*
 * Lists the locally cached industry types by sort_order; an empty cache gives an empty list, not
 * an error.
 */
#include "commands/industry_sync/industry_sync.hpp"
#include "core/record_json.hpp"
#include "db/store.hpp"

namespace pos::commands::industry_sync {

Result<std::vector<IndustryType>> get_industry_types_cached() {
    auto conn = POS_TRY(db::get_connection());
    auto st = conn.prepare(
        "SELECT name, label, sort_order FROM industry_types_cache ORDER BY "
        "sort_order");
    if (!st) return fail("Query types cache failed: " + st.error());
    std::vector<IndustryType> out;
    for (;;) {
        auto more = st->step();
        // The wording depends on the rows already read: a step failing before the first row says
        // "Fetch types failed", one failing after two rows "Parse type failed".
        if (!more)
            return fail((out.empty() ? "Fetch types failed: " : "Parse type failed: ") +
                        more.error());
        if (!*more) break;
        auto row = st->row();
        auto name = row.text(0);
        auto label = row.text(1);
        auto order = row.i64(2);
        // One unreadable column fails the whole call, and the rows gathered so far are dropped.
        if (!name) return fail("Parse type failed: " + name.error());
        if (!label) return fail("Parse type failed: " + label.error());
        if (!order) return fail("Parse type failed: " + order.error());
        out.push_back({std::move(*name), std::move(*label), *order});
    }
    return out;
}

}  // namespace pos::commands::industry_sync
