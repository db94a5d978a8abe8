// The seed data of a store database: what a store needs before anybody entered anything. Runs
// at the end of every start; each block writes only into an empty table, in one transaction,
// so a block that fails leaves its table empty and is retried whole at the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Makes the stored hash of an account's initial password. The caller hands it in (the
// password hashing of security/), so the database layer stays below it; it runs only when an
// account is actually written, since a hash costs a quarter of a second.
using PasswordHasher = Result<std::string> (*)(std::string_view plain);

// All seed blocks in their fixed order. The first failing block ends it with its text.
Status seed_default_data(Connection& c, PasswordHasher hash);

// Gives accounts that have a role but no own keys the keys and data scopes of the role's
// template, while account_permissions is still empty. Runs inside the caller's transaction.
Status migrate_permissions_to_accounts(Connection& c);

namespace seed {

// The blocks, each in its own file.
Status settings_defaults(Connection& c);
Status default_tags(Connection& c);
Status product_categories(Connection& c);
Status roles_and_templates(Connection& c, PasswordHasher hash);
Status admin_account(Connection& c, PasswordHasher hash);
Status public_account(Connection& c, PasswordHasher hash);
Status member_levels(Connection& c);
Status industry_ai_config(Connection& c);
void marketing_scenario_corrections(Connection& c);
Status industry_catalogue(Connection& c);
Status marketing_templates(Connection& c);
void normalise_industry_codes(Connection& c);

// The shared guest account "public" and its role "公共账号", made by this one function for the
// seed and for the LAN service's guest login alike: what is missing is created, an account of
// that name that exists (whatever its id, as older stores have) is kept. Answers its id.
inline constexpr std::string_view kSharedGuestAccountId = "ua-public";
Result<std::string> shared_guest_account(Connection& c, PasswordHasher hash);

// ---- Shared by the blocks ----

// The row count of a whole table, or the database's error text.
Result<std::int64_t> count_rows(Connection& c, std::string_view table);

// Strict guard: whether the table is empty; a failing count is the block's error,
// "Failed to count <table>: {}".
Result<bool> table_empty_strict(Connection& c, std::string_view table);
// Lenient guard: an empty table or a failing count lets the block run.
bool table_empty_lenient(Connection& c, std::string_view table);

// Runs `write` in one immediate transaction: committed when it succeeds, rolled back when it
// fails. A failure to begin or commit reads "Failed to seed <what>: {}".
Status in_transaction(Connection& c, std::string_view what, const std::function<Status()>& write);

}  // namespace seed
}  // namespace pos::db
