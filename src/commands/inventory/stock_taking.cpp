// Stock-taking: one count of several goods submitted as one unit, and its history.
#include <fmt/format.h>

#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/store.hpp"

namespace pos::commands::inventory {

// Records one submitted count and reads past counts back. Every item is checked first; then one
// immediate transaction hands each item to set_stock, which writes the stock and its ledger row,
// while the loop gathers the item list and the totals. A single stock_takings row built from them
// is inserted before the commit, and each error return leaves before that commit, so the count
// lands whole or not at all. get_stock_takings pages through the saved rows, newest first.
Result<StockTakingResult> batch_stock_adjust(std::vector<StockAdjustItem> items,
                                             std::optional<std::string> notes,
                                             std::optional<std::string> operator_id) {
    // One bad count refuses the whole stock-taking before anything is written.
    for (const auto& item : items) {
        if (item.actual_quantity < 0) return fail(kCountNegative);
        // The negative test stands first so that it keeps its own message; this one answers for
        // the other values bounds::count refuses.
        if (!bounds::count(item.actual_quantity)) return fail("数量无效");
    }
    if (!bounds::clean_text(notes, bounds::kLongTextMax)) return fail("备注无效");
    auto conn = POS_TRY(db::get_connection());
    DateTime now = now_local();
    // One note serves all items, so their ledger rows share reason, operator and time, and note.at
    // is also the created_at of the stock taking.
    LedgerNote note{"盘点调整", std::nullopt, operator_id.value_or(kSystemOperator), now.text()};
    // Immediate: the counts read the stock before they write it, and a concurrent writer
    // must wait rather than fail the whole stock-taking.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");

    StockTakingResult result;
    result.taking_id = new_uuid();
    result.total_items = static_cast<std::int64_t>(items.size());
    OJson listed = OJson::array();
    for (const auto& item : items) {
        // A product listed twice is set twice, the second time against the first result: stock 10
        // counted as 8 and then 9 moves 2 and then 1, giving total_discrepancy 3 and
        // adjusted_count 2.
        auto moved = set_stock(conn, item.product_id, item.actual_quantity, note);
        if (!moved) {
            switch (moved.error().fault) {
                case StockFault::no_row:
                case StockFault::read:
                    return fail(
                        fmt::format("产品 {} 不存在: {}", item.product_id, moved.error().cause));
                case StockFault::record:
                    return fail("Failed to record adjustment: " + moved.error().cause);
                default:
                    return fail("Failed to update stock: " + moved.error().cause);
            }
        }
        // Each item is listed, moved or not. The difference here is signed, while the total adds
        // sizes: 10 counted as 7 is listed as -3 and adds 3.
        listed.push_back(StockTakingItem{item.product_id, moved->before, item.actual_quantity,
                                         item.actual_quantity - moved->before});
        if (moved->moved()) {
            result.total_discrepancy += moved->quantity;
            ++result.adjusted_count;
        }
    }
    std::string items_text = dump_compact(listed).value_or("[]");

    auto inserted = conn.execute(
        "INSERT INTO stock_takings (id, date, items, total_discrepancy, status, notes, "
        "created_at) VALUES (?1, ?2, ?3, ?4, 'confirmed', ?5, ?6)",
        {result.taking_id, now.date_text(), items_text, result.total_discrepancy,
         notes.value_or(""), note.at});
    // By now the stock and ledger writes are done but uncommitted, so this return must stay ahead
    // of the commit.
    if (!inserted) return fail("Failed to create stock taking: " + inserted.error());
    POS_TRY_CTX(tx.commit(), "Failed to commit: ");
    return result;
}

Result<PaginatedResponse<StockTaking>> get_stock_takings(std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> per_page) {
    auto conn = POS_TRY(db::get_connection());
    Paging paging = make_paging(page, per_page);
    return read_page(
        conn, count_of("FROM stock_takings"),
        "SELECT id, date, items, total_discrepancy, status, notes, created_by, "
        "created_at",
        "FROM stock_takings", "ORDER BY created_at DESC", {}, paging, db::read_row<StockTaking>,
        {"Failed to count: ", "Failed to prepare: ", "Failed to query: ", "Failed to collect: "});
}

}  // namespace pos::commands::inventory
