// The one writer of stock changes. Each call changes one product's stock and books the
// movement as one inventory_records row, both inside the caller's open transaction:
//   - the ledger row is inserted after the stock change and carries the before and after
//     values that change produced ('in'/'return': after = before + quantity; 'out':
//     after = before - quantity);
//   - quantity is the size of the movement, the direction lives in the type;
//   - the row gets a fresh UUID and the operation's time, which also becomes the product's
//     updated_at;
//   - a failure leaves the transaction for the caller to roll back, so stock and ledger move
//     together or not at all.
// Checkout and voiding of orders book their stock through these functions too.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace pos::commands::inventory {

// The operator booked when a writer is given none.
inline constexpr const char* kSystemOperator = "系统";
// A counted stock is never below zero; stock-taking and the single adjustment refuse it alike.
inline constexpr const char* kCountNegative = "实际库存不能为负数";

// What the ledger row says besides its stock figures.
struct LedgerNote {
    std::string reason;
    std::optional<std::string> reference_id;
    std::optional<std::string> operator_id;
    // The operation's local time "%Y-%m-%d %H:%M:%S".
    std::string at;
};

// A booked movement. record_id is empty when nothing moved (set_stock to the current stock).
struct StockMove {
    std::string record_id;
    std::string type;
    std::int64_t quantity = 0;
    std::int64_t before = 0;
    std::int64_t after = 0;
    bool moved() const { return !record_id.empty(); }
};

// Where a stock write stopped; each caller words the failure its own way.
enum class StockFault {
    no_row,  // no such product (for take_stock: or not enough stock); cause "Query returned no
             // rows"
    read,    // set_stock could not read the current stock
    update,  // the stock change failed
    record,  // the ledger insert failed
};
struct StockError {
    StockFault fault;
    std::string cause;
};
template <class T>
using StockResult = std::expected<T, StockError>;

// Adds quantity to the stock in one UPDATE ... RETURNING; type "in" or "return".
StockResult<StockMove> add_stock(db::Connection& conn, const std::string& product_id,
                                 std::int64_t quantity, std::string_view type,
                                 const LedgerNote& note);
// Takes quantity out of the stock only when enough is left: the test and the decrement are
// one guarded UPDATE ... RETURNING; an 'out' row.
StockResult<StockMove> take_stock(db::Connection& conn, const std::string& product_id,
                                  std::int64_t quantity, const LedgerNote& note);
// Sets the stock to a counted value and books the absolute difference as 'in' or 'out';
// writes nothing when the count equals the stock.
StockResult<StockMove> set_stock(db::Connection& conn, const std::string& product_id,
                                 std::int64_t counted, const LedgerNote& note);

}  // namespace pos::commands::inventory
