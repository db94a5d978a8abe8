// The customer record: lookup, the paged list, create, update and delete.
#include <fmt/format.h>

#include <limits>

#include "commands/auth/operation_log.hpp"
#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/store.hpp"

namespace pos::commands::customer {

Result<Customer> load_customer(db::Connection& conn, const std::string& id) {
    auto read = [&]() -> Result<Customer> {
        auto st = POS_TRY(conn.prepare("SELECT * FROM customers WHERE id = ?1"));
        const db::Param params[] = {id};
        return read_customer_row(st, params);
    }();
    if (!read) return fail("Customer not found: " + read.error());
    return read;
}

Result<Customer> get_customer(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    return load_customer(conn, id);
}

bool search_walks(std::int64_t offset, std::int64_t per_page, std::int64_t matches,
                  std::int64_t rows) {
    if (matches <= 0 || offset >= matches) return false;
    // In floating point: the products of a saturated offset or a large store would overflow.
    const double walked = (static_cast<double>(offset) + static_cast<double>(per_page)) *
                          static_cast<double>(rows) / static_cast<double>(matches);
    return walked < static_cast<double>(matches);
}

namespace {

constexpr std::string_view kCustomersCollectFailed = "Failed to collect customers: ";

// The list's page: its statement, bound and ready to step, and the count of every match.
struct ListPage {
    db::Statement rows;
    std::int64_t total = 0;
    Paging paging;
};

Result<ListPage> list_page(db::Connection& conn, std::optional<std::int64_t> page,
                           std::optional<std::int64_t> per_page,
                           const std::optional<std::string>& search,
                           const std::optional<std::string>& member_level,
                           const std::optional<std::string>& tag) {
    Paging paging = make_paging(page, per_page);

    // "%" and "_" typed in the search match themselves. From three characters on, the trigram
    // index finds the candidates and the LIKE test keeps exactly the rows a scan would;
    // shorter terms have no trigram and scan.
    std::vector<std::string> conditions;
    db::Params params;
    bool by_trigrams = false;
    if (search && !search->empty()) {
        params.emplace_back(like_contains_pattern(*search));
        conditions.push_back("(c.name LIKE ?1 ESCAPE '\\' OR c.phone LIKE ?1 ESCAPE '\\')");
        if (auto phrase = trigram_phrase(*search)) {
            by_trigrams = true;
            params.emplace_back(std::move(*phrase));
        }
    }
    const std::string trigram_condition =
        "c.rowid IN (SELECT rowid FROM customers_search WHERE customers_search MATCH ?2)";
    if (member_level && !member_level->empty()) {
        conditions.push_back(fmt::format("c.member_level = ?{}", params.size() + 1));
        params.emplace_back(*member_level);
    }
    if (tag && !tag->empty()) {
        conditions.push_back(
            fmt::format("c.id IN (SELECT ct.customer_id FROM customer_tags ct JOIN tags t ON "
                        "ct.tag_id = t.id WHERE t.name = ?{})",
                        params.size() + 1));
        params.emplace_back(*tag);
    }
    auto where_of = [&](bool with_trigrams) {
        std::vector<std::string> all = conditions;
        if (with_trigrams) all.push_back(trigram_condition);
        return all.empty() ? std::string() : "WHERE " + join(all, " AND ");
    };

    auto total = [&]() -> Result<std::int64_t> {
        auto st = POS_TRY(conn.prepare(
            fmt::format("SELECT COUNT(*) FROM customers c {}", where_of(by_trigrams))));
        return read_single_count(st, params);
    }();
    if (!total) return fail("Failed to count customers: " + total.error());

    // A page number far beyond the last page must not overflow the offset: it saturates, and
    // the page is simply empty.
    std::int64_t offset =
        paging.page - 1 > std::numeric_limits<std::int64_t>::max() / paging.per_page
            ? std::numeric_limits<std::int64_t>::max()
            : paging.offset();
    // Equal created_at texts keep the order of the plain sort, the rowid's, which is also how
    // the descending created_at index holds them. A page that the matches reach soon walks that
    // index and stops early; otherwise the trigram candidates are gathered and sorted (the "+"
    // keeps the planner from walking the whole index past few matches).
    bool walk = !by_trigrams;
    if (by_trigrams && offset < *total) {
        auto rows = conn.query_value<std::int64_t>(kCustomerRowsBoundSql);
        if (!rows) return fail("Failed to count customers: " + rows.error());
        walk = search_walks(offset, paging.per_page, *total, *rows);
    }
    std::string sql = fmt::format(
        "SELECT c.* FROM customers c {} ORDER BY {}c.created_at DESC, c.rowid LIMIT ?{} OFFSET "
        "?{}",
        where_of(!walk), walk ? "" : "+", params.size() + 1, params.size() + 2);
    params.emplace_back(paging.per_page);
    params.emplace_back(offset);
    auto st = conn.prepare(sql);
    if (!st) return fail("Failed to prepare query: " + st.error());
    if (auto bound = st->bind(params); !bound)
        return fail("Failed to query customers: " + bound.error());
    return ListPage{std::move(*st), *total, paging};
}

}  // namespace

Result<PaginatedResponse<Customer>> get_customers(std::optional<std::int64_t> page,
                                                  std::optional<std::int64_t> per_page,
                                                  std::optional<std::string> search,
                                                  std::optional<std::string> member_level,
                                                  std::optional<std::string> tag) {
    auto conn = POS_TRY(db::get_connection());
    auto list = POS_TRY(list_page(conn, page, per_page, search, member_level, tag));
    auto rows = list.rows.collect(db::read_row<Customer>);
    if (!rows) return fail(std::string(kCustomersCollectFailed) + rows.error());
    return PaginatedResponse<Customer>::make(std::move(*rows), list.total, list.paging);
}

Result<std::string> write_customers(std::optional<std::int64_t> page,
                                    std::optional<std::int64_t> per_page,
                                    std::optional<std::string> search,
                                    std::optional<std::string> member_level,
                                    std::optional<std::string> tag) {
    auto conn = POS_TRY(db::get_connection());
    auto list = POS_TRY(list_page(conn, page, per_page, search, member_level, tag));
    return write_paginated(list.rows, db::read_row<Customer>, kCustomersCollectFailed, list.total,
                           list.paging);
}

namespace {

// The customer's row of the operation log; it names no operator.
void log_customer_change(db::Connection& conn, std::string_view action_type,
                         const std::string& customer_id, std::string description) {
    auth::append_operation_log(conn, {.action_type = action_type,
                                      .module = "customer",
                                      .description = std::move(description),
                                      .target_id = customer_id,
                                      .target_type = "customer"});
}

}  // namespace

Result<Customer> create_customer(CustomerData data) {
    auto conn = POS_TRY(db::get_connection());
    std::string id = new_uuid();
    std::string now = now_text();
    std::string today = today_text();
    auto inserted = conn.execute(
        "INSERT INTO customers (id, name, phone, gender, birthday, avatar, member_level, points, "
        "balance, join_date, tags, personality_tags, allergy_history, preferred_technician, "
        "preferences, notes, total_spending, visit_count, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0.0, 0, "
        "?17, ?17)",
        {id, data.name.value_or(""), data.phone, data.gender, data.birthday, data.avatar,
         data.member_level.value_or("normal"), data.points.value_or(0), data.balance.value_or(0.0),
         today, data.tags.value_or("[]"), data.personality_tags.value_or("[]"),
         data.allergy_history.value_or(""), data.preferred_technician,
         data.preferences.value_or("{}"), data.notes.value_or(""), now});
    if (!inserted) return fail("Failed to create customer: " + inserted.error());
    log_customer_change(conn, "create", id, "新增客户");
    return load_customer(conn, id);
}

Result<Customer> update_customer(std::string id, CustomerData data) {
    auto conn = POS_TRY(db::get_connection());
    std::vector<std::string> sets{"updated_at = ?"};
    db::Params params{now_text()};
    auto add = [&](const char* column, const auto& value) {
        if (!value) return;
        sets.push_back(std::string(column) + " = ?");
        params.emplace_back(*value);
    };
    // An empty name is ignored so that a form cannot blank the customer's name.
    if (data.name && !data.name->empty()) add("name", data.name);
    add("phone", data.phone);
    add("gender", data.gender);
    add("birthday", data.birthday);
    add("avatar", data.avatar);
    add("member_level", data.member_level);
    add("points", data.points);
    add("balance", data.balance);
    add("tags", data.tags);
    add("personality_tags", data.personality_tags);
    add("allergy_history", data.allergy_history);
    add("preferred_technician", data.preferred_technician);
    add("preferences", data.preferences);
    add("notes", data.notes);
    add("memory_bank", data.memory_bank);
    add("ai_tags", data.ai_tags);
    params.emplace_back(id);
    auto updated =
        conn.execute(fmt::format("UPDATE customers SET {} WHERE id = ?", join(sets, ", ")),
                     std::span<const db::Param>(params));
    if (!updated) return fail("Failed to update customer: " + updated.error());
    log_customer_change(conn, "update", id, "更新客户信息");
    return load_customer(conn, id);
}

namespace {

constexpr const char* kForeignKeyRefusal =
    "无法删除该客户，可能存在关联的预约或跟进记录。请先删除关联数据后再试。";

std::string delete_failure(const std::string& cause) {
    if (cause.find("FOREIGN KEY constraint failed") != std::string::npos) return kForeignKeyRefusal;
    return "删除客户失败: " + cause;
}

}  // namespace

Status delete_customer(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // The photo rows go with the customer through the cascade; their files are removed after
    // the commit, so a refused delete keeps every photo and a committed one leaves none behind.
    std::vector<std::string> photo_paths;
    std::int64_t removed = 0;
    {
        auto tx = db::Transaction::immediate(conn);
        if (!tx) return fail(delete_failure(tx.error()));
        auto paths = conn.query_list("SELECT file_path FROM customer_photos WHERE customer_id = ?1",
                                     {id}, [](const db::Row& r) { return r.text(0); });
        if (paths) photo_paths = std::move(*paths);
        auto deleted = conn.execute("DELETE FROM customers WHERE id = ?1", {id});
        if (!deleted) return fail(delete_failure(deleted.error()));
        removed = *deleted;
        if (removed > 0) {
            auto committed = tx->commit();
            if (!committed) return fail(delete_failure(committed.error()));
        }
    }
    if (removed == 0) return fail("客户不存在");
    log_customer_change(conn, "delete", id, "删除客户");
    for (const auto& stored : photo_paths) remove_photo_file(stored);
    return ok();
}

}  // namespace pos::commands::customer
