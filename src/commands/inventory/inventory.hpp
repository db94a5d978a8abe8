// The products and inventory commands: plain functions that open their own connection and
// return their record or an error text. The desktop entries and the LAN bridge call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/inventory/records.hpp"
#include "commands/inventory/stock_ledger.hpp"
#include "core/app_handle.hpp"
#include "core/json.hpp"
#include "core/paging.hpp"
#include "core/result.hpp"

namespace pos::commands::inventory {

// ---- catalogue and maintenance ----
Result<PaginatedResponse<Product>> get_products(std::optional<std::string> category,
                                                std::optional<std::string> product_type,
                                                std::optional<std::string> search,
                                                std::optional<std::string> stock_status,
                                                std::optional<std::int64_t> page,
                                                std::optional<std::int64_t> per_page);
Result<Product> create_product(ProductData data);
Result<Product> update_product(std::string id, ProductData data);
Status delete_product(std::string id);

// ---- categories ----
Result<std::vector<ProductCategory>> get_product_categories();
Result<ProductCategory> create_category(CategoryData data);
Result<ProductCategory> update_category(std::string id, CategoryData data);
Status delete_category(std::string id);

// ---- stock movements and the ledger ----
Status stock_in(std::string product_id, std::int64_t quantity,
                std::optional<std::string> purchase_order_id,
                std::optional<std::string> operator_id);
Status stock_out(std::string product_id, std::int64_t quantity, std::optional<std::string> reason,
                 std::optional<std::string> operator_id);
Status stock_adjust(std::string product_id, std::int64_t actual_quantity,
                    std::optional<std::string> reason, std::optional<std::string> operator_id);
// The ledger's total without a filter, and one product's: read from the counts the triggers
// keep (db/summaries.hpp), which equal COUNT(*) over the rows.
inline constexpr const char* kLedgerTotal = "SELECT COALESCE(SUM(records), 0) FROM summary_ledger";
inline constexpr const char* kProductLedgerTotal =
    "SELECT COALESCE((SELECT records FROM summary_ledger WHERE product_id = ?1), 0)";
Result<PaginatedResponse<StockRecord>> get_stock_records(std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> per_page,
                                                         std::optional<std::string> product_id,
                                                         std::optional<std::string> record_type,
                                                         std::optional<std::string> date_from,
                                                         std::optional<std::string> date_to);
// The same page written straight to its compact text, as its rows are read.
Result<std::string> write_stock_records(std::optional<std::int64_t> page,
                                        std::optional<std::int64_t> per_page,
                                        std::optional<std::string> product_id,
                                        std::optional<std::string> record_type,
                                        std::optional<std::string> date_from,
                                        std::optional<std::string> date_to);

// ---- stock-taking ----
Result<StockTakingResult> batch_stock_adjust(std::vector<StockAdjustItem> items,
                                             std::optional<std::string> notes,
                                             std::optional<std::string> operator_id);
Result<PaginatedResponse<StockTaking>> get_stock_takings(std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> per_page);

// ---- statistics and alerts ----
Result<InventoryStats> get_inventory_stats();
Result<std::vector<InventoryAlert>> get_inventory_alerts();
// The alert selection (no parameters; columns named as InventoryAlert's members), which the
// LAN bridge runs on its own connection as well.
std::string_view inventory_alerts_sql();
Result<Json> get_inventory_suggestions();

// ---- service consumables ----
Result<std::vector<ServiceConsumable>> get_service_consumables(std::string service_id);
Status set_service_consumables(std::string service_id,
                               std::vector<ServiceConsumableInput> consumables);
// The LAN's reading of the list (the member's value, nullptr when absent): the list replaces
// every link of the service, so only a list that reads is taken; a missing or broken one must
// not clear the service's consumables.
Result<std::vector<ServiceConsumableInput>> lan_consumables(const Json* v);

}  // namespace pos::commands::inventory
