// The entries of the products and inventory commands, each with its face on the LAN bridge as
// a suffix. The bridge answers the product and alert lists with its own queries and names the
// session's account as the operator of every stock movement (src/lan/bridge/inventory.cpp).
#include "commands/inventory/inventory.hpp"
#include "db/image_quota.hpp"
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

// A product picture sent as an image is one of the account's uploads.
Result<Product> create_product_entry(const dispatch::Caller& c, ProductData data) {
    return db::store_image(c.account_id, db::inline_image_bytes(data.image),
                           [&] { return create_product(std::move(data)); });
}

Result<Product> update_product_entry(const dispatch::Caller& c, std::string id, ProductData data) {
    return db::store_image(c.account_id, db::inline_image_bytes(data.image),
                           [&] { return update_product(std::move(id), std::move(data)); });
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

Result<std::string> write_stock_records_entry(std::optional<std::int64_t> page,
                                              std::optional<std::int64_t> per_page,
                                              std::optional<std::string> product_id,
                                              std::optional<std::string> record_type,
                                              std::optional<std::string> type,
                                              std::optional<std::string> date_from,
                                              std::optional<std::string> date_to) {
    return write_stock_records(page, per_page, std::move(product_id),
                               record_type ? std::move(record_type) : std::move(type),
                               std::move(date_from), std::move(date_to));
}

Status stock_in_entry(const dispatch::Caller& caller, std::string product_id, std::int64_t quantity,
                      std::optional<std::string> purchase_order_id,
                      std::optional<std::string> operator_id) {
    // A device books stock by hand only: a purchase order is received on the desktop.
    if (caller.on_lan()) purchase_order_id.reset();
    return stock_in(std::move(product_id), quantity, std::move(purchase_order_id),
                    std::move(operator_id));
}

// LAN: a page number or size below 0 is not given (a value that is no integer is refused).
Result<std::optional<std::int64_t>> lan_count(const Json* v) {
    auto n = dispatch::lan_read::arg_i64(v);
    if (n && *n >= 0) return n;
    return std::optional<std::int64_t>{};
}

// LAN: a stock-taking without its items, or with items that do not read, books nothing.
Result<std::vector<StockAdjustItem>> lan_adjust_items(const Json* v) {
    if (!v) return fail("缺少items参数");
    auto items = decode::decode<std::vector<StockAdjustItem>>(*v);
    if (!items) return fail(dispatch::argument_error(items.error()));
    return items;
}

}  // namespace

Result<std::vector<ServiceConsumableInput>> lan_consumables(const Json* v) {
    if (!v) return fail(dispatch::missing_argument("consumables"));
    auto list = decode::decode<std::vector<ServiceConsumableInput>>(*v);
    if (!list) return fail(dispatch::argument_error(list.error()));
    return list;
}

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_products", &get_products, opt_text("category"), opt_text("productType"),
          opt_text("search"), opt_text("stockStatus"), opt_i64("page"), opt_i64("perPage"))
        .lan_query()
        .keys_by("product_read")
        .reads();
    r.add("create_product", &create_product_entry, caller(), record<ProductData>("data"))
        .lan(LanReply::value)
        .rule("cost_fields")
        .keys_by("product_write")
        .writes();
    r.add("update_product", &update_product_entry, caller(), text("id"),
          record<ProductData>("data"))
        .lan(LanReply::value)
        .rule("cost_fields")
        .keys_by("product_write")
        .writes();
    r.add("delete_product", &delete_product, text("id"))
        .lan(LanReply::ok)
        .keys_by("product_write")
        .writes();

    r.add("get_product_categories", &get_product_categories)
        .lan(LanReply::value)
        .key("inventory.view")
        .reads();
    r.add("create_category", &create_category, record<CategoryData>("data"))
        .lan(LanReply::value)
        .any_key({"inventory.manage", "settings.services"})
        .writes();
    r.add("update_category", &update_category, text("id"), record<CategoryData>("data"))
        .lan(LanReply::value)
        .any_key({"inventory.manage", "settings.services"})
        .writes();
    r.add("delete_category", &delete_category, text("id"))
        .lan(LanReply::ok)
        .any_key({"inventory.manage", "settings.services"})
        .writes();

    // On the LAN a missing quantity is 0, which the movements refuse; a missing count refuses
    // the adjustment (0 would empty the good's stock). The operator is
    // the session's, as the bridge's rule "stock_operator" stored it in the Caller; a stock
    // out's employee there is that operator too.
    auto product = text("productId").lan_keys("productId", "product_id");
    auto operator_key = opt_text("operatorId").lan_checked(&Caller::Checked::stock_operator);
    r.add("stock_in", &stock_in_entry, caller(), product, i64("quantity").lan_keys("quantity"),
          opt_text("purchaseOrderId"), operator_key)
        .needs_app()
        .lan(LanReply::ok)
        .rule("stock_operator")
        .key("inventory.stock")
        .writes();
    r.add("stock_out", &stock_out_entry, product, i64("quantity").lan_keys("quantity"),
          opt_text("reason").lan_keys("reason"),
          opt_text("employeeId").lan_checked(&Caller::Checked::stock_operator), operator_key)
        .lan(LanReply::ok)
        .rule("stock_operator")
        .key("inventory.stock")
        .writes();
    r.add("stock_adjust", &stock_adjust, product,
          i64("actualQuantity").lan_keys("actualQuantity", "actual_quantity").required(),
          opt_text("reason").lan_keys("reason"), operator_key)
        .lan(LanReply::ok)
        .rule("stock_operator")
        .key("inventory.stock")
        .writes();
    // The LAN tries the page's "type" before "recordType".
    r.add_written("get_stock_records", &get_stock_records_entry, &write_stock_records_entry,
                  opt_i64("page").lan_convert(&lan_count),
                  opt_i64("perPage").lan_keys("perPage").lan_convert(&lan_count),
                  opt_text("productId").lan_keys("productId", "product_id"),
                  opt_text("recordType").lan_keys("type", "recordType"),
                  opt_text("type").lan_keys("type"), opt_text("dateFrom").lan_keys("dateFrom"),
                  opt_text("dateTo").lan_keys("dateTo"))
        .lan(LanReply::value)
        .rule("stock_records")
        .any_key({"inventory.view", "inventory.stock"})
        .reads();

    r.add("batch_stock_adjust", &batch_stock_adjust,
          list<StockAdjustItem>("items").lan_convert(&lan_adjust_items),
          opt_text("notes").lan_keys("notes"), operator_key)
        .lan(LanReply::value_fail)
        .rule("stock_operator")
        .key("inventory.stocktaking")
        .writes();
    r.add("get_stock_takings", &get_stock_takings, opt_i64("page").lan_convert(&lan_count),
          opt_i64("perPage").lan_keys("perPage").lan_convert(&lan_count))
        .lan(LanReply::value)
        .any_key({"inventory.view", "inventory.stocktaking"})
        .reads();

    r.add("get_inventory_stats", &get_inventory_stats)
        .lan(LanReply::value)
        .key("inventory.view")
        .reads();
    r.add("get_inventory_alerts", &get_inventory_alerts).lan_query().key("inventory.view").reads();
    r.add("get_inventory_suggestions", &get_inventory_suggestions)
        .lan(LanReply::value)
        .key("ai.business_compass")
        .reads();

    // The cashier reads a service's consumables to name a shortage when the service is added.
    r.add("get_service_consumables", &get_service_consumables,
          text("serviceId").lan_keys("service_id"))
        .lan(LanReply::value)
        .any_key({"settings.services", "inventory.view", "inventory.manage", "billing.create"})
        .reads();
    r.add("set_service_consumables", &set_service_consumables,
          text("serviceId").lan_keys("service_id"),
          list<ServiceConsumableInput>("consumables").lan_convert(&lan_consumables))
        .lan(LanReply::ok_err)
        .rule("consumables_list")
        .any_key({"inventory.manage", "settings.services"})
        .writes();
}

}  // namespace pos::commands::inventory
