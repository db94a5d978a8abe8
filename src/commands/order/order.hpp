// The orders, checkout, coupon, package-card and printer commands: plain functions that open
// their own connection and return their record or an error text. The desktop entries and the
// LAN bridge call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/order/records.hpp"
#include "core/app_handle.hpp"
#include "core/decode.hpp"
#include "core/paging.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::order {

// ---- checkout and voiding ----
// `appointment_id`: the booking the sale pays for, when the cashier took the customer from it.
Result<OrderDetail> create_order(CreateOrderData data,
                                 std::optional<std::string> appointment_id = std::nullopt);
// The checkout on an open connection, in one immediate transaction.
Result<OrderDetail> checkout_order(db::Connection& conn, const CreateOrderData& data,
                                   const std::optional<std::string>& appointment_id = std::nullopt);
Status void_order(std::string id, std::optional<std::string> operator_id);
// The operator of a stock ledger row whose caller names none.
std::string default_operator_name();

// ---- order list, lookup and signatures ----
Result<PaginatedResponse<OrderDetail>> get_orders(AppHandle& app, std::optional<std::int64_t> page,
                                                  std::optional<std::int64_t> per_page,
                                                  std::optional<std::string> customer_id,
                                                  std::optional<std::string> date_range);
Result<OrderDetail> get_order(AppHandle& app, std::string id);
// "data:image/png;base64,..." of the order's newest signature image, or nothing.
Result<std::optional<std::string>> get_signature_base64(std::string order_id);
bool order_has_signature(AppHandle& app, const std::string& order_id);
// Whether a file name is one of the order's signature images: exactly "{id}.png", or
// "{id}_..." ending in ".png" (case-sensitive). An empty id matches nothing.
bool is_signature_file_of(std::string_view file_name, std::string_view order_id);
// The "signatures" folder of the data directory, or the data directory's error text.
Result<std::filesystem::path> signature_dir();
// How many of the order's signature images a folder holds (none when it cannot be listed).
std::size_t count_signature_files(const std::filesystem::path& dir, std::string_view order_id);
// The order's newest signature file in a folder (a strictly later modification time wins; one
// stamped at or before 1970 never does), nothing when none matches; the listing's error text.
Result<std::optional<std::filesystem::path>> newest_signature_file(const std::filesystem::path& dir,
                                                                   std::string_view order_id);

// ---- coupons ----
Result<std::vector<Coupon>> list_coupons();
Result<std::vector<Coupon>> get_available_coupons(std::string customer_id);
Result<Coupon> create_coupon(CouponInput coupon);
Status update_coupon(std::string id, decode::Given<CouponInput> coupon);
Status delete_coupon(std::string id);

// ---- package cards ----
Result<std::vector<PackageCard>> list_package_cards();
Result<PackageCard> create_package_card(PackageCardInput card);
Status update_package_card(std::string id, decode::Given<PackageCardInput> card);
Status delete_package_card(std::string id);

// ---- printers and the test receipt ----
Result<std::vector<PrinterInfo>> list_printers();
Result<PrintResult> test_print();
Result<std::string> save_test_print(AppHandle& app, std::string content);

}  // namespace pos::commands::order
