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
constexpr const char* kQuantityInvalid = "数量无效";
constexpr const char* kReasonInvalid = "原因无效";

}  // namespace

Status stock_in(std::string product_id, std::int64_t quantity,
                std::optional<std::string> purchase_order_id,
                std::optional<std::string> operator_id) {
    if (quantity <= 0) return fail(kQuantityNotPositive);
    POS_TRY(check_bounds({{bounds::count(quantity), kQuantityInvalid},
                          {bounds::clean_text(purchase_order_id), "采购单号无效"}}));
    auto conn = POS_TRY(db::get_connection());
    LedgerNote note{purchase_order_id ? "采购入库" : "手动入库", purchase_order_id,
                    operator_id.value_or(kSystemOperator), now_text()};
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    auto moved = add_stock(conn, product_id, quantity, "in", note);
    if (!moved) {
        if (moved.error().fault == StockFault::record)
            return fail("Failed to record inventory: " + moved.error().cause);
        return fail("Failed to update stock: " + moved.error().cause);
    }
    POS_TRY_CTX(tx.commit(), "Failed to commit stock_in: ");
    return ok();
}

Status stock_out(std::string product_id, std::int64_t quantity, std::optional<std::string> reason,
                 std::optional<std::string> operator_id) {
    if (quantity <= 0) return fail(kQuantityNotPositive);
    POS_TRY(check_bounds({{bounds::count(quantity), kQuantityInvalid},
                          {bounds::clean_text(reason), kReasonInvalid}}));
    auto conn = POS_TRY(db::get_connection());
    LedgerNote note{reason.value_or("手动出库"), std::nullopt, operator_id, now_text()};
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    auto moved = take_stock(conn, product_id, quantity, note);
    if (!moved) {
        switch (moved.error().fault) {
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

Status stock_adjust(std::string product_id, std::int64_t actual_quantity,
                    std::optional<std::string> reason, std::optional<std::string> operator_id) {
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
            case StockFault::no_row:
            case StockFault::read:
                return fail("产品不存在: " + moved.error().cause);
            case StockFault::record:
                return fail("Failed to record adjustment: " + moved.error().cause);
            default:
                return fail("Failed to update stock: " + moved.error().cause);
        }
    }
    if (!moved->moved()) return ok();  // the transaction rolls back: nothing was written
    POS_TRY_CTX(tx.commit(), "Failed to commit: ");
    return ok();
}

Result<PaginatedResponse<StockRecord>> get_stock_records(std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> per_page,
                                                         std::optional<std::string> product_id,
                                                         std::optional<std::string> record_type,
                                                         std::optional<std::string> date_from,
                                                         std::optional<std::string> date_to) {
    auto conn = POS_TRY(db::get_connection());
    // The ledger allows longer pages than the other lists.
    Paging paging = make_paging(page, per_page, 200);

    std::vector<std::string> conditions;
    db::Params params;
    auto add = [&](const std::optional<std::string>& value, const char* condition,
                   std::string bound) {
        if (!value || value->empty()) return;
        conditions.push_back(fmt::format(fmt::runtime(condition), params.size() + 1));
        params.emplace_back(std::move(bound));
    };
    add(product_id, "ir.product_id = ?{}", product_id.value_or(""));
    add(record_type, "ir.type = ?{}", record_type.value_or(""));
    add(date_from, "ir.created_at >= ?{}", date_from.value_or("") + " 00:00:00");
    add(date_to, "ir.created_at <= ?{}", date_to.value_or("") + " 23:59:59");
    std::string where = conditions.empty() ? "" : "WHERE " + join(conditions, " AND ");
    // The whole ledger and one product's are counted by the triggers; other filters count
    // their rows, and so does a store whose counts are not this version's (one restored from
    // an older program, until the next set-up counts them).
    const bool product_only = conditions.size() == 1 && product_id && !product_id->empty();
    db::Connection& c = conn;
    const auto stamp = c.query_value<std::int64_t>("SELECT MAX(version) FROM summary_stamp");
    const bool kept = stamp && *stamp == db::kSummaryVersion;
    const std::string count = kept && conditions.empty() ? kLedgerTotal
                              : kept && product_only     ? kProductLedgerTotal
                                                 : count_of("FROM inventory_records ir " + where);

    return read_page(
        conn, count,
        "SELECT ir.id, ir.product_id, COALESCE(p.name, '') AS product_name, ir.type, "
        "ir.quantity, ir.before_quantity, ir.after_quantity, ir.reason, ir.reference_id, "
        "ir.operator_id, ir.created_at",
        "FROM inventory_records ir LEFT JOIN products p ON ir.product_id = p.id " + where,
        "ORDER BY ir.created_at DESC", std::move(params), paging, db::read_row<StockRecord>,
        {"Failed to count records: ", "Failed to prepare query: ",
         "Failed to query stock records: ", "Failed to collect stock records: "});
}

}  // namespace pos::commands::inventory
