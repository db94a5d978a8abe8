// Stock movements by hand and the paged stock ledger.
#include <fmt/format.h>

#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"

namespace pos::commands::inventory {

namespace {

// Stock in and out move a positive amount; anything else is refused before any work.
constexpr const char* kQuantityNotPositive = "数量必须大于0";
// Used after the sign checks, so a value with the wrong sign gets its own text and this one is
// left for amounts that bounds::count refuses.
constexpr const char* kQuantityInvalid = "数量无效";
constexpr const char* kReasonInvalid = "原因无效";

}  // namespace

// Checks the input, then lets add_stock raise the stock and write the ledger row inside one
// transaction. Every return before the commit drops the transaction uncommitted, so the two writes
// take effect together or not at all.
Status stock_in(std::string product_id, std::int64_t quantity,
                std::optional<std::string> purchase_order_id,
                std::optional<std::string> operator_id) {
    if (quantity <= 0) return fail(kQuantityNotPositive);
    // Runs before the connection is fetched, so refused input costs no database work and takes no
    // lock.
    POS_TRY(check_bounds({{bounds::count(quantity), kQuantityInvalid},
                          {bounds::clean_text(purchase_order_id), "采购单号无效"}}));
    auto conn = POS_TRY(db::get_connection());
    // The reason depends on whether an order id was passed at all; an empty but present id still
    // selects the purchase text. The time is taken once here and serves both the product's
    // updated_at and the ledger row.
    LedgerNote note{purchase_order_id ? "采购入库" : "手动入库", purchase_order_id,
                    operator_id.value_or(kSystemOperator), now_text()};
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    auto moved = add_stock(conn, product_id, quantity, "in", note);
    if (!moved) {
        // At this fault the stock UPDATE has already succeeded and only the ledger insert failed;
        // leaving without a commit undoes the increase.
        if (moved.error().fault == StockFault::record)
            return fail("Failed to record inventory: " + moved.error().cause);
        // An unknown product ends here too: its UPDATE matches no row, and the cause then carries
        // the database layer's no-rows text.
        return fail("Failed to update stock: " + moved.error().cause);
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit stock_in: ");
    return ok();
}

// Works like stock_in in the other direction, but the move can also be refused for lack of stock,
// which gets its own message.
Status stock_out(std::string product_id, std::int64_t quantity, std::optional<std::string> reason,
                 std::optional<std::string> operator_id) {
    if (quantity <= 0) return fail(kQuantityNotPositive);
    POS_TRY(check_bounds({{bounds::count(quantity), kQuantityInvalid},
                          {bounds::clean_text(reason), kReasonInvalid}}));
    auto conn = POS_TRY(db::get_connection());
    // The operator is passed on as given, so the ledger row may have none, and there is no
    // reference id for a removal by hand.
    LedgerNote note{reason.value_or("手动出库"), std::nullopt, operator_id, now_text()};
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // The stock is not read beforehand: take_stock tests and lowers it in one UPDATE, so no other
    // writer can come between the test and the change.
    auto moved = take_stock(conn, product_id, quantity, note);
    if (!moved) {
        switch (moved.error().fault) {
            // The UPDATE matches no row either when the id is unknown or when the stock is too
            // low, such as 5 in stock and 8 requested. The two cannot be told apart here, so the
            // text names both.
            case StockFault::no_row:
                return fail("库存不足或产品不存在");
            case StockFault::record:
                return fail("Failed to record inventory: " + moved.error().cause);
            default:
                return fail("Failed to update stock: " + moved.error().cause);
        }
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit stock_out: ");
    return ok();
}

// Sets the stock to a counted amount instead of moving it by one; set_stock works out the
// direction and size for the ledger.
Status stock_adjust(std::string product_id, std::int64_t actual_quantity,
                    std::optional<std::string> reason, std::optional<std::string> operator_id) {
    // Zero is allowed, unlike in stock_in and stock_out, because an empty shelf is a valid count.
    if (actual_quantity < 0) return fail(kCountNegative);
    POS_TRY(check_bounds({{bounds::count(actual_quantity), kQuantityInvalid},
                          {bounds::clean_text(reason), kReasonInvalid}}));
    auto conn = POS_TRY(db::get_connection());
    LedgerNote note{reason.value_or("盘点调整"), std::nullopt,
                    operator_id.value_or(kSystemOperator), now_text()};
    // Immediate, so that a concurrent writer makes this call wait instead of failing between
    // its read and its write.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    auto moved = set_stock(conn, product_id, actual_quantity, note);
    if (!moved) {
        switch (moved.error().fault) {
            // set_stock reads the product before it writes, so a missing product shows up as a
            // read fault. The appended cause keeps the database layer's text.
            case StockFault::no_row:
            case StockFault::read:
                return fail("产品不存在: " + moved.error().cause);
            case StockFault::record:
                return fail("Failed to record adjustment: " + moved.error().cause);
            default:
                return fail("Failed to update stock: " + moved.error().cause);
        }
    }
    // Reached when the count equals the recorded stock, such as 12 counted and 12 stored; no
    // ledger row is added and updated_at stays as it was.
    if (!moved->moved()) return ok();  // the transaction rolls back: nothing was written
    POS_TRY_CTX(tx.commit(), "Failed to commit: ");
    return ok();
}

namespace {

constexpr PageTexts kLedgerTexts{
    "Failed to count records: ", "Failed to prepare query: ", "Failed to query stock records: ",
    "Failed to collect stock records: "};

// The ledger's filter: its WHERE clause with its values, and the kept count that gives its
// total (the whole ledger's or one product's, which the triggers keep), if any.
struct LedgerFilter {
    // Empty without filters, else starting with "WHERE ". Its conditions use the alias ir, so each
    // query it is put into has to name inventory_records that way.
    std::string where;
    // The value at index 0 belongs to ?1, the next to ?2, and so on; paging values are not part of
    // it.
    db::Params params;
    // Null means that the rows have to be counted. When set, the query is bound with the same
    // params, so it has to take exactly those: none for the whole ledger, the product id for one
    // product.
    const char* kept_total = nullptr;
};

// Builds the clause from the filters that are present. With only a product and an end day it gives
// "WHERE ir.product_id = ?1 AND ir.created_at <= ?2" with two values in that order.
LedgerFilter ledger_filter(const std::optional<std::string>& product_id,
                           const std::optional<std::string>& record_type,
                           const std::optional<std::string>& date_from,
                           const std::optional<std::string>& date_to) {
    std::vector<std::string> conditions;
    LedgerFilter f;
    auto add = [&](const std::optional<std::string>& value, const char* condition,
                   std::string bound) {
        // An empty text counts as no filter. Condition and value are skipped together, which keeps
        // the placeholder numbers free of gaps.
        if (!value || value->empty()) return;
        // The number is taken before the value is appended, so the first condition gets ?1; with
        // the two lines swapped it would get ?2 and miss its value.
        conditions.push_back(fmt::format(fmt::runtime(condition), f.params.size() + 1));
        f.params.emplace_back(std::move(bound));
    };
    add(product_id, "ir.product_id = ?{}", product_id.value_or(""));
    add(record_type, "ir.type = ?{}", record_type.value_or(""));
    // The caller gives a bare day, and the added time makes the range start at its first second.
    // For an absent day the text is still built, but add discards it.
    add(date_from, "ir.created_at >= ?{}", date_from.value_or("") + " 00:00:00");
    // The last second is added so that the end day itself is included; the bare day would sort
    // before all of that day's times.
    add(date_to, "ir.created_at <= ?{}", date_to.value_or("") + " 23:59:59");
    f.where = conditions.empty() ? "" : "WHERE " + join(conditions, " AND ");
    // A single condition could also be the type or a day, so the product filter has to be checked
    // as well.
    const bool product_only = conditions.size() == 1 && product_id && !product_id->empty();
    f.kept_total = conditions.empty() ? kLedgerTotal : product_only ? kProductLedgerTotal : nullptr;
    return f;
}

// The page's rows, newest first, bound and ready to step.
Result<db::Statement> ledger_rows(db::Connection& conn, const LedgerFilter& f, const Paging& p) {
    // Only placeholders go into the SQL text, while the values are bound. With two filters the
    // paging takes ?3 and ?4. The LEFT JOIN keeps ledger rows whose product no longer exists.
    std::string sql = fmt::format(
        "SELECT ir.id, ir.product_id, COALESCE(p.name, '') AS product_name, ir.type, "
        "ir.quantity, ir.before_quantity, ir.after_quantity, ir.reason, ir.reference_id, "
        "ir.operator_id, ir.created_at FROM inventory_records ir LEFT JOIN products p ON "
        "ir.product_id = p.id {} ORDER BY ir.created_at DESC LIMIT ?{} OFFSET ?{}",
        f.where, f.params.size() + 1, f.params.size() + 2);
    // Copied because ledger_total binds the filter's own values afterwards, and its queries have
    // no placeholders for the page size and offset.
    db::Params params = f.params;
    params.emplace_back(p.per_page);
    params.emplace_back(p.offset());
    auto st = POS_TRY_CTX(conn.prepare(sql), kLedgerTexts.prepare);
    POS_TRY_CTX(st.bind(params), kLedgerTexts.query);
    return st;
}

// The filter's total, read once the page's rows are: from the kept counts when the store's
// are this version's as of the page's own read (a store restored from an older program counts
// its rows until the next set-up counts them), else by counting the rows.
Result<std::int64_t> ledger_total(db::Connection& conn, const LedgerFilter& f) {
    const std::string count = f.kept_total && db::summaries_current(conn)
                                  ? std::string(f.kept_total)
                                  : count_of("FROM inventory_records ir " + f.where);
    return POS_TRY_CTX(conn.query_value<std::int64_t>(count, std::span<const db::Param>(f.params)),
                       kLedgerTexts.count);
}

// A page being read: the connection, the page's statement ready to step, and its filter.
struct LedgerRead {
    // Declared before rows on purpose to keep: members are destroyed in reverse order, so the
    // statement goes before the connection it was prepared on.
    db::Connection conn;
    Paging paging;
    LedgerFilter filter;
    db::Statement rows;

    Result<std::int64_t> total() { return ledger_total(conn, filter); }
};

Result<LedgerRead> open_ledger(std::optional<std::int64_t> page,
                               std::optional<std::int64_t> per_page,
                               const std::optional<std::string>& product_id,
                               const std::optional<std::string>& record_type,
                               const std::optional<std::string>& date_from,
                               const std::optional<std::string>& date_to) {
    // The ledger allows longer pages than the other lists.
    LedgerRead r{POS_TRY(db::get_connection()),
                 make_paging(page, per_page, 200),
                 ledger_filter(product_id, record_type, date_from, date_to),
                 {}};
    // Assigned after r exists, so that the statement is prepared on the connection that r holds
    // and returns with it.
    r.rows = POS_TRY(ledger_rows(r.conn, r.filter, r.paging));
    return r;
}

}  // namespace

// Collects the page into records first and reads the total afterwards, the order that ledger_total
// expects.
Result<PaginatedResponse<StockRecord>> get_stock_records(std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> per_page,
                                                         std::optional<std::string> product_id,
                                                         std::optional<std::string> record_type,
                                                         std::optional<std::string> date_from,
                                                         std::optional<std::string> date_to) {
    auto r = POS_TRY(open_ledger(page, per_page, product_id, record_type, date_from, date_to));
    auto rows = POS_TRY_CTX(r.rows.collect(db::read_row<StockRecord>), kLedgerTexts.collect);
    const std::int64_t total = POS_TRY(r.total());
    return PaginatedResponse<StockRecord>::make(std::move(rows), total, r.paging);
}

// Gives the same page as get_stock_records, but as text and without a vector of records in
// between. The total is passed as a callback so that it can be read after the rows; it refers to
// r, which lives until the call returns.
Result<std::string> write_stock_records(std::optional<std::int64_t> page,
                                        std::optional<std::int64_t> per_page,
                                        std::optional<std::string> product_id,
                                        std::optional<std::string> record_type,
                                        std::optional<std::string> date_from,
                                        std::optional<std::string> date_to) {
    auto r = POS_TRY(open_ledger(page, per_page, product_id, record_type, date_from, date_to));
    return write_paginated(
        r.rows, db::read_row<StockRecord>, kLedgerTexts.collect, [&] { return r.total(); },
        r.paging);
}

}  // namespace pos::commands::inventory
