/*
 * Appends rows to operation_logs and reads them back in pages. Both append functions end in the
 * same insert, which settles the operator through operator_of, so an entry may name an account,
 * leave it to the PC session or name nobody. The reader builds one filter from the optional
 * arguments and uses it for both the total and the page, which keeps the two in agreement about
 * which rows count.
 */
#include "commands/auth/operation_log.hpp"

#include <vector>

#include <fmt/format.h>

#include "commands/auth/session.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/read_row.hpp"
#include "db/store.hpp"

namespace pos::commands::auth {

// A missing operator_id becomes Actor::none(), not the PC session, so the row names nobody instead
// of whoever is logged in on the PC. Operator name, target type and IP address stay empty in this
// form.
Status write_auth_operation_log(db::Connection& c, std::string_view action_type,
                                std::string_view module, std::string_view description,
                                std::optional<std::string> operator_id,
                                std::optional<std::string> target_id,
                                std::optional<std::string> extra_data) {
    return append_operation_log(c,
                                {.action_type = action_type,
                                 .module = module,
                                 .description = std::string(description),
                                 .by = operator_id ? Actor::account(*operator_id) : Actor::none(),
                                 .target_id = std::move(target_id),
                                 .extra_data = std::move(extra_data)});
}

Status append_operation_log(db::Connection& c, const LogEntry& e) {
    // The id and time are made here, so a caller cannot set them. Absent extra data is stored as
    // "{}", since OperationLog reads that column as plain text, not as an optional.
    auto written = c.execute(
        "INSERT INTO operation_logs (id, action_type, module, description, operator_id, "
        "operator_name, target_id, target_type, extra_data, ip_address, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {new_uuid(), e.action_type, e.module, e.description, operator_of(c, e.by), e.operator_name,
         e.target_id, e.target_type, e.extra_data.value_or("{}"), e.ip_address, now_text()});
    if (!written) return fail("Failed to write operation log: " + written.error());
    return ok();
}

std::optional<std::string> operator_of(db::Connection& c, const Actor& by) {
    // Tested first because none() and pc_session() both leave account_id empty; only this flag
    // tells them apart.
    if (by.nobody) return std::nullopt;
    if (by.account_id) return by.account_id;
    return pc_session_account(c);
}

Result<PaginatedResponse<OperationLog>> get_operation_logs(std::optional<std::int64_t> page,
                                                           std::optional<std::int64_t> per_page,
                                                           std::optional<std::string> action_type,
                                                           std::optional<std::string> date_range) {
    auto c = POS_TRY(db::get_connection());
    Paging paging = make_paging(page, per_page);

    std::vector<std::string> conditions;
    db::Params params;
    // Each value is added before its condition is written, so params.size() is already its
    // placeholder number. An empty action type counts as no filter.
    if (action_type && !action_type->empty()) {
        params.emplace_back(*action_type);
        conditions.push_back(fmt::format("action_type = ?{}", params.size()));
    }
    // Only a range of exactly two parts adds a condition; with any other number of parts the days
    // stay unfiltered.
    if (date_range) {
        auto parts = split(*date_range, ',');
        // The parts are taken as written: a malformed range simply matches nothing.
        if (parts.size() == 2) {
            // Widens the days to whole ones: "2024-03-01,2024-03-02" runs from "2024-03-01
            // 00:00:00" to "2024-03-02 23:59:59".
            params.emplace_back(parts[0] + " 00:00:00");
            params.emplace_back(parts[1] + " 23:59:59");
            conditions.push_back(fmt::format("created_at >= ?{} AND created_at <= ?{}",
                                             params.size() - 1, params.size()));
        }
    }
    std::string filter = conditions.empty() ? "" : "WHERE " + join(conditions, " AND ");

    // Counted while params holds the filter's values alone, because this statement has no
    // placeholders for limit and offset.
    auto total = c.query_value<std::int64_t>("SELECT COUNT(*) FROM operation_logs " + filter,
                                             std::span<const db::Param>(params));
    if (!total) return fail("Failed to count logs: " + total.error());

    // Limit and offset take the next two numbers: with an action type and a range they are ?4 and
    // ?5, with no filter ?1 and ?2. They must be appended below in that same order.
    std::string sql =
        fmt::format("SELECT * FROM operation_logs {} ORDER BY created_at DESC LIMIT ?{} OFFSET ?{}",
                    filter, params.size() + 1, params.size() + 2);
    auto st = c.prepare(sql);
    if (!st) return fail("Failed to prepare query: " + st.error());
    params.emplace_back(paging.per_page);
    params.emplace_back(paging.offset());
    if (auto b = st->bind(std::span<const db::Param>(params)); !b)
        return fail("Failed to query logs: " + b.error());
    auto rows = st->collect(db::read_row<OperationLog>);
    if (!rows) return fail("Failed to collect logs: " + rows.error());
    return PaginatedResponse<OperationLog>::make(std::move(*rows), *total, paging);
}

}  // namespace pos::commands::auth
