/*
 * Changes a product's stock and writes the ledger row that explains the change. Adding and taking
 * use one UPDATE that returns the amounts before and after, while setting a count reads the
 * current amount first and stops if it is equal. The changes then end in the same ledger insert.
 * No transaction is opened here, so the caller has to hold one and commit it only on success;
 * otherwise a failed insert leaves changed stock without its row.
 */
#include "commands/inventory/stock_ledger.hpp"

#include "core/ids.hpp"

namespace pos::commands::inventory {

namespace {

std::unexpected<StockError> stock_fail(StockFault f, std::string cause) {
    return std::unexpected(StockError{f, std::move(cause)});
}

// Runs a stock UPDATE ... RETURNING (before, after); no returned row is StockFault::no_row.
StockResult<StockMove> run_returning(db::Connection& conn, std::string_view sql,
                                     std::initializer_list<db::Param> params) {
    auto st = conn.prepare(sql);
    if (!st) return stock_fail(StockFault::update, st.error());
    if (auto b = st->bind(params); !b) return stock_fail(StockFault::update, b.error());
    auto has = st->step();
    if (!has) return stock_fail(StockFault::update, has.error());
    if (!*has) return stock_fail(StockFault::no_row, db::kNoRows);
    StockMove m;
    // Read by position, so each RETURNING list has to give the amount before first and the amount
    // after second.
    auto before = st->row().i64(0);
    if (!before) return stock_fail(StockFault::update, before.error());
    auto after = st->row().i64(1);
    if (!after) return stock_fail(StockFault::update, after.error());
    m.before = *before;
    m.after = *after;
    // Steps the statement to its end so that the transaction can commit.
    if (auto done = st->run(); !done) return stock_fail(StockFault::update, done.error());
    return m;
}

// Expects type, quantity, before and after to be filled in, and hands the move back with the new
// row's id.
StockResult<StockMove> record(db::Connection& conn, const std::string& product_id, StockMove m,
                              const LedgerNote& note) {
    m.record_id = new_uuid();
    auto inserted = conn.execute(
        "INSERT INTO inventory_records (id, product_id, type, quantity, before_quantity, "
        "after_quantity, reason, reference_id, operator_id, created_at) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6, ?7, ?8, ?9, ?10)",
        {m.record_id, product_id, m.type, m.quantity, m.before, m.after, note.reason,
         note.reference_id, note.operator_id, note.at});
    if (!inserted) return stock_fail(StockFault::record, inserted.error());
    return m;
}

}  // namespace

// RETURNING sees the updated row, so the old amount is recovered by subtraction: 5 plus 3 returns
// 8 - 3 = 5 and 8. The sign of quantity is not checked here.
StockResult<StockMove> add_stock(db::Connection& conn, const std::string& product_id,
                                 std::int64_t quantity, std::string_view type,
                                 const LedgerNote& note) {
    auto m = run_returning(conn,
                           "UPDATE products SET stock_quantity = stock_quantity + ?1, updated_at = "
                           "?2 WHERE id = ?3 RETURNING stock_quantity - ?1, stock_quantity",
                           {quantity, note.at, product_id});
    if (!m) return m;
    m->type = std::string(type);
    m->quantity = quantity;
    return record(conn, product_id, std::move(*m), note);
}

// The stock test sits in the WHERE clause, so the amount cannot drop below zero for a positive
// quantity: with 5 in stock, taking 5 leaves 0 and taking 6 matches no row.
StockResult<StockMove> take_stock(db::Connection& conn, const std::string& product_id,
                                  std::int64_t quantity, const LedgerNote& note) {
    auto m = run_returning(conn,
                           "UPDATE products SET stock_quantity = stock_quantity - ?1, updated_at = "
                           "?2 WHERE id = ?3 AND stock_quantity >= ?1 RETURNING stock_quantity + "
                           "?1, stock_quantity",
                           {quantity, note.at, product_id});
    if (!m) return m;
    m->type = "out";
    m->quantity = quantity;
    return record(conn, product_id, std::move(*m), note);
}

StockResult<StockMove> set_stock(db::Connection& conn, const std::string& product_id,
                                 std::int64_t counted, const LedgerNote& note) {
    // The later UPDATE relies on this value, so the caller's transaction has to keep other writers
    // out from here on.
    auto current = conn.query_value<std::int64_t>(
        "SELECT stock_quantity FROM products WHERE id = ?1", {product_id});
    if (!current) return stock_fail(StockFault::read, current.error());
    StockMove m;
    m.before = *current;
    m.after = counted;
    // Returns with equal before and after and with no type, quantity or record id set, since
    // nothing is written.
    if (counted == *current) return m;
    auto updated =
        conn.execute("UPDATE products SET stock_quantity = ?1, updated_at = ?2 WHERE id = ?3",
                     {counted, note.at, product_id});
    if (!updated) return stock_fail(StockFault::update, updated.error());
    // The sign becomes the type and the ledger gets the size: from 12 to 9 the difference is -3,
    // stored as "out" with quantity 3.
    std::int64_t difference = counted - *current;
    m.type = difference > 0 ? "in" : "out";
    m.quantity = difference > 0 ? difference : -difference;
    return record(conn, product_id, std::move(m), note);
}

}  // namespace pos::commands::inventory
