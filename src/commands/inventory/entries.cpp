// The desktop entries of the products and inventory commands.
#include "commands/inventory/inventory.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::inventory {

namespace {

// The inventory page sends the stock-out operator as operatorId and the ledger's kind filter
// as type; the desktop keys employeeId and recordType win when a caller sends both.
Status stock_out_entry(std::string product_id, std::int64_t quantity,
                       std::optional<std::string> reason, std::optional<std::string> employee_id,
                       std::optional<std::string> operator_id) {
    return stock_out(std::move(product_id), quantity, std::move(reason),
                     employee_id ? std::move(employee_id) : std::move(operator_id));
}

Result<PaginatedResponse<StockRecord>> get_stock_records_entry(
    std::optional<std::int64_t> page, std::optional<std::int64_t> per_page,
    std::optional<std::string> product_id, std::optional<std::string> record_type,
    std::optional<std::string> type, std::optional<std::string> date_from,
    std::optional<std::string> date_to) {
    return get_stock_records(page, per_page, std::move(product_id),
                             record_type ? std::move(record_type) : std::move(type),
                             std::move(date_from), std::move(date_to));
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_products", &get_products, opt_text("category"), opt_text("productType"),
          opt_text("search"), opt_text("stockStatus"), opt_i64("page"), opt_i64("perPage"));
    r.add("create_product", &create_product, record<ProductData>("data"));
    r.add("update_product", &update_product, text("id"), record<ProductData>("data"));
    r.add("delete_product", &delete_product, text("id"));

    r.add("get_product_categories", &get_product_categories);
    r.add("create_category", &create_category, record<CategoryData>("data"));
    r.add("update_category", &update_category, text("id"), record<CategoryData>("data"));
    r.add("delete_category", &delete_category, text("id"));

    r.add("stock_in", &stock_in, app(), text("productId"), i64("quantity"),
          opt_text("purchaseOrderId"), opt_text("operatorId"));
    r.add("stock_out", &stock_out_entry, text("productId"), i64("quantity"), opt_text("reason"),
          opt_text("employeeId"), opt_text("operatorId"));
    r.add("stock_adjust", &stock_adjust, text("productId"), i64("actualQuantity"),
          opt_text("reason"), opt_text("operatorId"));
    r.add("get_stock_records", &get_stock_records_entry, opt_i64("page"), opt_i64("perPage"),
          opt_text("productId"), opt_text("recordType"), opt_text("type"), opt_text("dateFrom"),
          opt_text("dateTo"));

    r.add("batch_stock_adjust", &batch_stock_adjust, list<StockAdjustItem>("items"),
          opt_text("notes"), opt_text("operatorId"));
    r.add("get_stock_takings", &get_stock_takings, opt_i64("page"), opt_i64("perPage"));

    r.add("get_inventory_stats", &get_inventory_stats);
    r.add("get_inventory_alerts", &get_inventory_alerts);
    r.add("get_inventory_suggestions", &get_inventory_suggestions).lan(LanReply::value);

    r.add("get_service_consumables", &get_service_consumables, text("serviceId"));
    r.add("set_service_consumables", &set_service_consumables, text("serviceId"),
          list<ServiceConsumableInput>("consumables"));
}

}  // namespace pos::commands::inventory
