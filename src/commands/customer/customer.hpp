// The customers and membership commands: plain functions that open their own connection and
// return their record or an error text. The desktop entries and the LAN bridge call them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/appointment/appointment.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/customer/records.hpp"
#include "commands/order/records.hpp"
#include "core/app_handle.hpp"
#include "core/paging.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::customer {

// ---- records and list ----
// The customer with that id on the given connection, or "Customer not found: {}".
Result<Customer> load_customer(db::Connection& conn, const std::string& id);
Result<Customer> get_customer(std::string id);
// How a page of a trigram search is read. Walking the created_at index past the rows that do
// not match reaches the page's last match after about (offset + per_page) * rows / matches
// rows; gathering the candidates and sorting them reads every match. The walk is taken when it
// reads fewer rows. `rows` is the table's rowid bound (kCustomerRowsBoundSql), at least its row
// count, so a store with deleted customers leans to the gathering, which never reads more rows
// than match.
bool search_walks(std::int64_t offset, std::int64_t per_page, std::int64_t matches,
                  std::int64_t rows);
inline constexpr const char* kCustomerRowsBoundSql =
    "SELECT COALESCE(MAX(rowid), 0) FROM customers";

Result<PaginatedResponse<Customer>> get_customers(std::optional<std::int64_t> page,
                                                  std::optional<std::int64_t> per_page,
                                                  std::optional<std::string> search,
                                                  std::optional<std::string> member_level,
                                                  std::optional<std::string> tag);
// The same page as the desktop's answer text, written as its rows are read.
Result<std::string> write_customers(std::optional<std::int64_t> page,
                                    std::optional<std::int64_t> per_page,
                                    std::optional<std::string> search,
                                    std::optional<std::string> member_level,
                                    std::optional<std::string> tag);

// ---- create, update, delete ----
// A change of the balance or the points by these two is logged as the actor's, with the old
// and the new values (a new customer holds 0 and 0 before).
Result<Customer> create_customer(const auth::Actor& by, CustomerData data);
Result<Customer> update_customer(const auth::Actor& by, std::string id, CustomerData data);
Status delete_customer(std::string id);

// ---- balance and points ----
// A customer's stored value and points: checkout debits and credits them; create and update
// set them only for a caller who may adjust them (customer.adjust_balance).
struct Holdings {
    double balance = 0.0;
    std::int64_t points = 0;
};
// The holdings of a customer; none for an unknown id.
Result<std::optional<Holdings>> load_holdings(db::Connection& conn, const std::string& id);
// Whether the data sets the balance or the points to another value than the held one (800
// and 800.0 are the same balance).
bool changes_holdings(const CustomerData& data, const Holdings& held);

// ---- member levels ----
Result<std::vector<MemberLevelConfig>> get_member_levels();
Status update_member_level(MemberLevelConfigInput config);

// ---- tags ----
Result<std::vector<Tag>> get_customer_tags();
Result<Tag> create_customer_tag(std::string name, std::optional<std::string> color);

// ---- photos ----
// A stored photo path turned into a file inside the customer photo folder of the data
// directory; absolute paths and paths that leave that folder are refused.
Result<std::filesystem::path> resolve_photo_path(const std::string& stored_path);
// Removes the file a stored photo path names, when it resolves to one; failures are ignored.
void remove_photo_file(const std::string& stored_path);
// The photo counts against the uploads of `account` (none: the desktop, which has no quota).
Result<CustomerPhoto> upload_customer_photo(std::string customer_id, CustomerPhotoData data,
                                            std::optional<std::string> account = std::nullopt);
Result<std::vector<CustomerPhoto>> get_customer_photos(std::string customer_id);
Status delete_customer_photo(std::string photo_id);
// Removes the files of the LAN's photo folder ("photos" in the data directory) that are older
// than `age` and named by no record (a customer's or employee's avatar, a product image, a
// customer photo row): a phone that uploaded and never saved its form leaves them behind.
// Answers how many went; a folder that cannot be read removes nothing.
Result<int> remove_unclaimed_device_photos(std::chrono::seconds age = std::chrono::hours(24));

// ---- insight ----
Result<CustomerInsight> get_customer_insights(std::string id);

// ---- history and birthdays ----
// The orders family owns the order records and their row readers; the history keeps its own
// queries and leaves the signature flag and the creator's name out.
Result<std::vector<order::OrderDetail>> get_customer_orders(std::string customer_id);
// The appointments family owns the appointment records and their strict detail mapping.
Result<std::vector<appointment::AppointmentWithDetails>> get_customer_appointments(
    std::string customer_id);
Result<std::vector<CustomerFollowup>> get_customer_follow_ups(std::string customer_id);
Result<std::vector<Customer>> get_birthday_reminders(std::optional<std::int64_t> days_ahead);
// The same list's compact JSON, written as its rows are read (the desktop's answer).
Result<std::string> write_birthday_reminders(std::optional<std::int64_t> days_ahead);

}  // namespace pos::commands::customer
