/*
 * Builds the SQL that lists and counts orders. An OrderScope made from the caller goes into an
 * OrderFilter, which order_conditions turns into one WHERE clause with its bound values.
 * count_orders and select_orders both use that clause, so a total and its page keep the same
 * orders; the limit is added in the select alone.
 */
#include "commands/order/list.hpp"

#include "core/text.hpp"

namespace pos::commands::order {

OrderScope order_scope(const dispatch::Caller& c) {
    auto it = c.scopes.find("order_scope");
    if (!c.on_lan() || (it != c.scopes.end() && it->second == "all")) return {};
    OrderScope scope{.all = false};
    // With neither id present the list stays empty, which order_conditions turns into a filter
    // that matches nothing, not one that is left out.
    for (const auto& id : {c.employee_id, c.account_id})
        if (id) scope.creators.push_back(*id);
    return scope;
}

std::optional<std::pair<std::string, std::string>> split_day_range(const std::string& text) {
    auto parts = split(text, ',');
    if (parts.size() != 2) return std::nullopt;
    return std::pair{std::move(parts[0]), std::move(parts[1])};
}

namespace {

db::Where order_conditions(const OrderFilter& f) {
    db::Where where;
    // The id first: a lookup is found by its key whatever the scope asks.
    if (f.id) where.add("o.id = ?", {*f.id});
    // Two creators give "(o.created_by = ? OR o.created_by = ?)"; the brackets hold the OR
    // together beside the other conditions. An empty list gives "0", false for every row.
    if (!f.scope.all) {
        std::string any;
        db::Params creators;
        for (const auto& id : f.scope.creators) {
            any += (any.empty() ? "" : " OR ") + std::string("o.created_by = ?");
            creators.emplace_back(id);
        }
        where.add(any.empty() ? "0" : "(" + any + ")", creators);
    }
    if (f.customer_id) where.add("o.customer_id = ?", {*f.customer_id});
    if (f.days)
        where.add("o.created_at >= ? AND o.created_at <= ?",
                  {f.days->first + " 00:00:00", f.days->second + " 23:59:59"});
    if (!f.statuses.empty()) {
        // Three statuses give "?, ?, ?": the texts themselves are bound and never enter the SQL.
        std::string marks;
        db::Params statuses;
        for (const auto& s : f.statuses) {
            marks += marks.empty() ? "?" : ", ?";
            statuses.emplace_back(s);
        }
        where.add("o.status IN (" + marks + ")", statuses);
    }
    return where;
}

}  // namespace

Result<std::int64_t> count_orders(db::Connection& conn, const OrderFilter& filter) {
    db::Where where = order_conditions(filter);
    return POS_TRY_CTX(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM orders o" + where.sql(),
                                                      where.params()),
                       "Failed to count orders: ");
}

Result<db::Statement> select_orders(db::Connection& conn, std::string_view columns,
                                    const OrderFilter& filter, const db::StepTexts& texts) {
    db::Where where = order_conditions(filter);
    // Must exist before the SQL is built, since limit.sql takes it, and is bound after that.
    db::Params params = where.params();
    // One order by its id needs no sort.
    std::string sql = "SELECT " + std::string(columns) +
                      " FROM orders o LEFT JOIN customers c ON o.customer_id = c.id" + where.sql() +
                      (filter.id ? "" : " ORDER BY o.created_at DESC") + filter.limit.sql(params);
    auto st = POS_TRY_CTX(conn.prepare(sql), texts.prepare);
    POS_TRY_CTX(st.bind(params), texts.query);
    return st;
}

Result<db::Statement> prepare_order_lines(db::Connection& conn, std::string_view columns) {
    return conn.prepare("SELECT " + std::string(columns) +
                        " FROM order_items i LEFT JOIN employees e ON e.id = i.technician_id "
                        "WHERE i.order_id = ?");
}

bool order_visible(db::Connection& conn, const OrderScope& scope, const std::string& id) {
    // A failed count also answers false, so an error hides the order.
    auto n = count_orders(conn, {.scope = scope, .id = id});
    return n && *n > 0;
}

}  // namespace pos::commands::order
