/*
 * Runs a prepared statement for a single row and turns that row into a record, a text or a count.
 * The three readers that take a statement share first_row, which binds, steps, converts and
 * resets, so one statement can be used again with new values. The two row mappers work on a row
 * the caller has already stepped to.
 */
#include "commands/customer/rows.hpp"

#include "db/read_row.hpp"

namespace pos::commands::customer {

namespace {

// Binds, steps once and hands the first row to `read`; the statement is reset afterwards
// whatever the outcome.
template <class F>
auto first_row(db::Statement& st, std::span<const db::Param> params, F&& read)
    -> std::invoke_result_t<F, const db::Row&> {
    struct Reset {
        db::Statement& s;
        ~Reset() { s.reset(); }
    } reset{st};
    // The guard above exists before the bind, so a failed bind or step also resets the statement.
    // On success the result is built before the guard runs, while the row is still current.
    POS_TRY(st.bind(params));
    bool has = POS_TRY(st.step());
    if (!has) return fail(db::kNoRows);
    return read(st.row());
}

}  // namespace

Result<Customer> read_customer_row(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, db::read_row<Customer>);
}

Result<std::string> read_single_text(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, [](const db::Row& r) { return r.text(0); });
}

Result<std::int64_t> read_single_count(db::Statement& st, std::span<const db::Param> params) {
    return first_row(st, params, [](const db::Row& r) { return r.i64(0); });
}

Result<std::string> read_preferred_service_name(const db::Row& r) {
    return r.text(0);
}

Result<MonthlySpending> map_monthly_spending_row(const db::Row& r) {
    MonthlySpending m;
    // The month is read first, so its error wins when both columns fail.
    m.month = POS_TRY(r.text(0));
    m.amount = POS_TRY(r.real(1));
    return m;
}

}  // namespace pos::commands::customer
