// The customer record: lookup, the paged list, create, update and delete.
#include <fmt/format.h>

#include "commands/auth/operation_log.hpp"
#include "commands/customer/customer.hpp"
#include "commands/customer/list.hpp"
#include "commands/customer/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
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
    CustomerQuery query({.search = search,
                         .member_level = member_level,
                         .tag = tag,
                         .order = CustomerOrder::newest,
                         .limit = {.per_page = paging.per_page, .offset = paging.offset()}});
    std::int64_t total = POS_TRY(query.count(conn));
    auto rows = POS_TRY(query.rows(conn, "c.*", total));
    return ListPage{std::move(rows), total, paging};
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

// The customer's row of the operation log; it names no operator. The record's own rows are
// best effort: a lost "更新客户信息" row never fails the edit. Inside a write's transaction,
// though, a failure that ended the transaction (SQLite rolls back on a full disk) fails the
// write, since what followed would no longer be part of it.
Status log_customer_change(db::Connection& conn, std::string_view action_type,
                           const std::string& customer_id, std::string description) {
    bool in_write = conn.in_transaction();
    auto logged = auth::append_operation_log(conn, {.action_type = action_type,
                                                    .module = "customer",
                                                    .description = std::move(description),
                                                    .target_id = customer_id,
                                                    .target_type = "customer"});
    if (!logged && in_write && !conn.in_transaction()) return logged;
    auth::best_effort(logged);
    return ok();
}

// The row of a change of the stored value or the points: who made it, and each changed figure
// from its old to its new value ("余额 800.00 → 99999.00"), also as data for a reader. The
// change goes with its row: a row that cannot be written fails the change.
Status log_holdings_change(db::Connection& conn, const auth::Actor& by,
                           const std::string& customer_id, const Holdings& before,
                           const Holdings& after) {
    std::vector<std::string> parts;
    Json extra = Json::object();
    if (after.balance != before.balance) {
        parts.push_back(fmt::format("余额 {:.2f} → {:.2f}", before.balance, after.balance));
        extra["balance"] = {{"old", before.balance}, {"new", after.balance}};
    }
    if (after.points != before.points) {
        parts.push_back(fmt::format("积分 {} → {}", before.points, after.points));
        extra["points"] = {{"old", before.points}, {"new", after.points}};
    }
    if (parts.empty()) return ok();
    auto operator_id = auth::operator_of(conn, by);
    std::optional<std::string> operator_name;
    if (operator_id)
        if (auto name = conn.query_optional<std::string>(
                "SELECT username FROM user_accounts WHERE id = ?1", {*operator_id}))
            operator_name = *name;
    return auth::append_operation_log(
        conn, {.action_type = "adjust_balance",
               .module = "customer",
               .description = "调整余额积分: " + join(parts, "，"),
               .by = operator_id ? auth::Actor::account(*operator_id) : auth::Actor::none(),
               .operator_name = std::move(operator_name),
               .target_id = customer_id,
               .target_type = "customer",
               .extra_data = extra.dump()});
}

// What the data makes of the held figures.
Holdings holdings_after(const CustomerData& d, const Holdings& held) {
    return {d.balance.value_or(held.balance), d.points.value_or(held.points)};
}

// The texts and figures of a customer, given or not; a new customer needs a name.
Status check_customer(const CustomerData& d, bool creating) {
    POS_TRY(bounds::check_record(d, {{"avatar", bounds::kTextMax}}));
    return check_bounds({
        // An update's empty name keeps the stored one; any other must be a name.
        {creating ? bounds::name(d.name.value_or(""))
                  : (!d.name || d.name->empty() || bounds::name(d.name)),
         "姓名无效"},
        {d.points.value_or(0) >= 0 && d.points.value_or(0) <= bounds::kPointsMax, "积分无效"},
        {bounds::money(d.balance), "余额无效"},
        {bounds::phone(d.phone), bounds::kPhoneRefusal},
    });
}

}  // namespace

Result<std::optional<Holdings>> load_holdings(db::Connection& conn, const std::string& id) {
    return conn.query_row_optional("SELECT balance, points FROM customers WHERE id = ?1", {id},
                                   [](const db::Row& r) -> Result<Holdings> {
                                       return Holdings{POS_TRY(r.real(0)), POS_TRY(r.i64(1))};
                                   });
}

bool changes_holdings(const CustomerData& d, const Holdings& held) {
    return (d.balance && *d.balance != held.balance) || (d.points && *d.points != held.points);
}

Result<Customer> create_customer(const auth::Actor& by, CustomerData data) {
    POS_TRY(check_customer(data, true));
    auto conn = POS_TRY(db::get_connection());
    std::string id = new_uuid();
    std::string now = now_text();
    std::string today = today_text();
    // The customer and its rows of the log are one write: an opening balance is never stored
    // without the row that records it.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return fail("Failed to create customer: " + tx.error());
    // A new customer starts with the table's empty memory and AI tags: only an edit writes them.
    static constexpr std::array<std::string_view, 2> kNotCreated{"memory_bank", "ai_tags"};
    auto inserted = db::insert_record(
        conn, "customers", data,
        {{"id", id}, {"join_date", today}, {"created_at", now}, {"updated_at", now}},
        {.apart = kNotCreated});
    if (!inserted) return fail("Failed to create customer: " + inserted.error());
    if (auto logged = log_customer_change(conn, "create", id, "新增客户"); !logged)
        return fail("Failed to create customer: " + logged.error());
    if (auto logged = log_holdings_change(conn, by, id, {}, holdings_after(data, {})); !logged)
        return fail("Failed to create customer: " + logged.error());
    if (auto committed = tx->commit(); !committed)
        return fail("Failed to create customer: " + committed.error());
    return load_customer(conn, id);
}

Result<Customer> update_customer(const auth::Actor& by, std::string id, CustomerData data) {
    POS_TRY(check_customer(data, false));
    auto conn = POS_TRY(db::get_connection());
    // The figures are read, written and logged in one transaction, so that the log's old
    // values are the ones replaced, and a figure sent back unchanged is not written over a
    // checkout's debit made meanwhile.
    auto tx = db::Transaction::immediate(conn);
    if (!tx) return fail("Failed to update customer: " + tx.error());
    auto held = load_holdings(conn, id);
    if (!held) return fail("Failed to update customer: " + held.error());
    if (*held) {
        if (data.balance == (*held)->balance) data.balance.reset();
        if (data.points == (*held)->points) data.points.reset();
    }
    static constexpr std::array<std::string_view, 1> kByHand{"name"};
    db::PartialUpdate update;
    update.set("updated_at", now_text());
    // An empty name is ignored so that a form cannot blank the customer's name.
    if (data.name && !data.name->empty()) update.set_given("name", data.name);
    update.given(data, {.apart = kByHand});
    auto updated = update.run_by_id(conn, "customers", id);
    if (!updated) return fail("Failed to update customer: " + updated.error());
    // No row changed: nothing to log, and the same answer as reading an unknown customer.
    if (*updated == 0) return fail(std::string("Customer not found: ") + db::kNoRows);
    if (auto logged = log_customer_change(conn, "update", id, "更新客户信息"); !logged)
        return fail("Failed to update customer: " + logged.error());
    if (*held)
        if (auto logged = log_holdings_change(conn, by, id, **held, holdings_after(data, **held));
            !logged)
            return fail("Failed to update customer: " + logged.error());
    if (auto committed = tx->commit(); !committed)
        return fail("Failed to update customer: " + committed.error());
    return load_customer(conn, id);
}

namespace {

constexpr const char* kForeignKeyRefusal =
    "无法删除该客户，可能存在关联的预约或跟进记录。请先删除关联数据后再试。";

Error delete_failure(const Error& cause) {
    if (db::fault_of(cause).kind == db::Fault::foreign_key) return kForeignKeyRefusal;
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
    // After the commit: the row of a delete is best effort, the customer is gone either way.
    auth::best_effort(log_customer_change(conn, "delete", id, "删除客户"));
    for (const auto& stored : photo_paths) remove_photo_file(stored);
    return ok();
}

}  // namespace pos::commands::customer
