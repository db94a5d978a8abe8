/*
 * Runs the seed blocks in sequence and gives them their shared helpers: two emptiness guards over
 * one row count, and a wrapper that puts a block's writes into one transaction. A block that
 * returns an error ends the run, and the blocks after it are not reached. The order matters where
 * rows point at earlier ones, as the administrator's role id does.
 */
#include "db/seed.hpp"

#include <fmt/format.h>

namespace pos::db {

namespace seed {

Result<std::int64_t> count_rows(Connection& c, std::string_view table) {
    return c.query_value<std::int64_t>(fmt::format("SELECT COUNT(*) FROM {}", table));
}

Result<bool> table_empty_strict(Connection& c, std::string_view table) {
    auto n = count_rows(c, table);
    if (!n) return fail(fmt::format("Failed to count {}: {}", table, n.error()), n.error());
    return *n == 0;
}

bool table_empty_lenient(Connection& c, std::string_view table) {
    auto n = count_rows(c, table);
    return !n || *n == 0;
}

Status in_transaction(Connection& c, std::string_view what, const std::function<Status()>& write) {
    auto tx = Transaction::immediate(c);
    if (!tx) return fail(fmt::format("Failed to seed {}: {}", what, tx.error()), tx.error());
    // Returning here skips commit(), so the rows are rolled back; the error keeps the text write
    // gave it.
    POS_TRY(write());
    auto done = tx->commit();
    if (!done) return fail(fmt::format("Failed to seed {}: {}", what, done.error()), done.error());
    return ok();
}

}  // namespace seed

Status seed_default_data(Connection& c, PasswordHasher hash) {
    POS_TRY(seed::settings_defaults(c));
    POS_TRY(seed::default_tags(c));
    POS_TRY(seed::product_categories(c));
    POS_TRY(seed::roles_and_templates(c, hash));
    POS_TRY(seed::admin_account(c, hash));
    POS_TRY(seed::public_account(c, hash));
    POS_TRY(seed::member_levels(c));
    POS_TRY(seed::industry_ai_config(c));
    seed::marketing_scenario_corrections(c);
    POS_TRY(seed::industry_catalogue(c));
    POS_TRY(seed::marketing_templates(c));
    seed::normalise_industry_codes(c);
    return ok();
}

}  // namespace pos::db
