#include "commands/customer/list.hpp"

#include <fmt/format.h>

#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/text.hpp"

namespace pos::commands::customer {

namespace {

// The customers a technician served: an appointment with them, or an order line by them.
constexpr const char* kServedIds =
    "SELECT customer_id FROM appointments WHERE technician_id = ? UNION "
    "SELECT o.customer_id FROM order_items i JOIN orders o ON o.id = i.order_id "
    "WHERE i.technician_id = ?";

constexpr const char* kTrigramCondition =
    "c.rowid IN (SELECT rowid FROM customers_search WHERE customers_search MATCH ?)";

bool list_filters_by(const std::optional<std::string>& v) {
    return v && !v->empty();
}

}  // namespace

CustomerScope customer_scope(const dispatch::Caller& c) {
    if (!c.on_lan()) return {};
    auto it = c.scopes.find("customer_scope");
    std::string_view v = it == c.scopes.end() ? std::string_view() : std::string_view(it->second);
    if (v == "all") return {};
    if (v == "none" || !c.employee_id) return {.kind = CustomerScope::Kind::none};
    return {.kind = CustomerScope::Kind::served, .technician_id = *c.employee_id};
}

bool search_walks(std::int64_t offset, std::int64_t per_page, std::int64_t matches,
                  std::int64_t rows) {
    if (matches <= 0 || offset >= matches) return false;
    // In floating point: the products of a saturated offset or a large store would overflow.
    const double walked = (static_cast<double>(offset) + static_cast<double>(per_page)) *
                          static_cast<double>(rows) / static_cast<double>(matches);
    return walked < static_cast<double>(matches);
}

CustomerQuery::CustomerQuery(const CustomerFilter& filter) : filter_(filter) {
    // The id first: a lookup is found by its key whatever the scope asks.
    if (filter_.id) where_.add("c.id = ?", {*filter_.id});
    switch (filter_.scope.kind) {
        case CustomerScope::Kind::all:
            break;
        case CustomerScope::Kind::none:
            where_.add("0");
            break;
        case CustomerScope::Kind::served: {
            const std::string& tech = filter_.scope.technician_id;
            where_.add(fmt::format("c.id IN ({})", kServedIds), {tech, tech});
            break;
        }
    }
    if (list_filters_by(filter_.search)) {
        // From three characters on, the trigram index finds the candidates and the LIKE test
        // keeps exactly the rows a scan would; shorter terms have no trigram and scan.
        std::string pattern = like_contains_pattern(*filter_.search);
        if (filter_.search_phones)
            where_.add("(c.name LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\')",
                       {pattern, pattern});
        else
            where_.add("c.name LIKE ? ESCAPE '\\'", {pattern});
        trigrams_ = trigram_phrase(*filter_.search);
    }
    if (list_filters_by(filter_.member_level))
        where_.add("c.member_level = ?", {*filter_.member_level});
    if (list_filters_by(filter_.tag))
        where_.add(
            "c.id IN (SELECT ct.customer_id FROM customer_tags ct JOIN tags t ON ct.tag_id = t.id "
            "WHERE t.name = ?)",
            {*filter_.tag});
}

namespace {

// The filter's conditions, with the trigram candidates or without them.
db::Where with_trigrams(db::Where where, const std::optional<std::string>& trigrams) {
    if (trigrams) where.add(kTrigramCondition, {*trigrams});
    return where;
}

}  // namespace

Result<std::int64_t> CustomerQuery::count(db::Connection& conn) const {
    db::Where where = with_trigrams(where_, trigrams_);
    auto total = [&]() -> Result<std::int64_t> {
        auto st = POS_TRY(conn.prepare("SELECT COUNT(*) FROM customers c" + where.sql()));
        return read_single_count(st, where.params());
    }();
    if (!total) return fail("Failed to count customers: " + total.error());
    return total;
}

Result<db::Statement> CustomerQuery::rows(db::Connection& conn, std::string_view columns,
                                          std::optional<std::int64_t> total) const {
    std::string order = "c.last_visit DESC NULLS LAST";
    bool trigram_rows = trigrams_.has_value();
    if (filter_.order == CustomerOrder::newest) {
        // A page that the matches reach soon walks the created_at index and stops early;
        // otherwise the trigram candidates are gathered and sorted (the "+" keeps the planner
        // from walking the whole index past few matches).
        bool walk = !trigrams_;
        if (trigrams_) {
            if (!total) total = POS_TRY(count(conn));
            const db::RowLimit& limit = filter_.limit;
            if (limit.offset < *total) {
                auto bound = conn.query_value<std::int64_t>(kCustomerRowsBoundSql);
                if (!bound) return fail("Failed to count customers: " + bound.error());
                walk = search_walks(limit.offset,
                                    limit.per_page.value_or(limit.first.value_or(*total)), *total,
                                    *bound);
            }
        }
        trigram_rows = !walk;
        order = walk ? "c.created_at DESC, c.rowid" : "+c.created_at DESC, c.rowid";
    }
    db::Where where = trigram_rows ? with_trigrams(where_, trigrams_) : where_;
    db::Params params = where.params();
    std::string sql =
        fmt::format("SELECT {} FROM customers c{} ORDER BY {}", columns, where.sql(), order);
    sql += filter_.limit.sql(params);
    auto st = conn.prepare(sql);
    if (!st) return fail("Failed to prepare query: " + st.error());
    if (auto bound = st->bind(params); !bound)
        return fail("Failed to query customers: " + bound.error());
    return std::move(*st);
}

bool customer_visible(db::Connection& conn, const CustomerScope& scope, const std::string& id) {
    auto n = CustomerQuery({.scope = scope, .id = id}).count(conn);
    return n && *n > 0;
}

Result<std::vector<std::string>> served_customer_ids(db::Connection& conn,
                                                     const std::string& technician_id) {
    auto ids = POS_TRY(conn.query_list(
        kServedIds, {technician_id, technician_id},
        [](const db::Row& r) -> Result<std::optional<std::string>> { return r.opt_text(0); }));
    std::vector<std::string> out;
    for (auto& id : ids)
        if (id) out.push_back(std::move(*id));
    return out;
}

}  // namespace pos::commands::customer
