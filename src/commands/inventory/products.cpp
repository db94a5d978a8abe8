// The product catalogue: the paged list and product maintenance.
#include <fmt/format.h>

#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "db/store.hpp"

namespace pos::commands::inventory {

namespace {

// The bounds of a product's numbers, for the kind the row has after the write. Only given
// values are checked: an absent one takes its default or keeps the stored value. The opening
// stock is checked by creation alone, since an update never reads it.
Status check_product(const ProductData& d, std::string_view type, bool creating) {
    const bool service = type == "service";
    const auto minutes = d.duration;
    POS_TRY(bounds::check_record(d));
    return check_bounds({
        {!creating || bounds::name(d.name), "名称无效"},
        {creating || d.name.empty() || bounds::name(d.name), "名称无效"},
        {d.price >= 0, "价格不能为负数"},
        {bounds::money(d.price), "价格无效"},
        {d.cost_price.value_or(0) >= 0, "成本价不能为负数"},
        {bounds::money(d.cost_price), "成本价无效"},
        {!service || !minutes || (*minutes >= 1 && *minutes <= 1440),
         "服务时长须在1到1440分钟之间"},
        {service || minutes.value_or(0) >= 0, "时长不能为负数"},
        {bounds::count(minutes), "时长无效"},
        {!creating || d.stock_quantity.value_or(0) >= 0, "库存不能为负数"},
        {!creating || bounds::count(d.stock_quantity), "库存无效"},
        {d.low_stock_threshold.value_or(0) >= 0, "库存预警值不能为负数"},
        {bounds::count(d.low_stock_threshold), "库存预警值无效"},
    });
}

}  // namespace

Result<PaginatedResponse<Product>> get_products(std::optional<std::string> category,
                                                std::optional<std::string> product_type,
                                                std::optional<std::string> search,
                                                std::optional<std::string> stock_status,
                                                std::optional<std::int64_t> page,
                                                std::optional<std::int64_t> per_page) {
    auto conn = POS_TRY(db::get_connection());
    Paging paging = make_paging(page, per_page);

    std::vector<std::string> conditions{"p.is_active = 1"};
    db::Params params;
    if (category && !category->empty()) {
        conditions.push_back(fmt::format("p.category = ?{}", params.size() + 1));
        params.emplace_back(*category);
    }
    if (product_type && !product_type->empty()) {
        conditions.push_back(fmt::format("p.type = ?{}", params.size() + 1));
        params.emplace_back(*product_type);
    }
    if (search && !search->empty()) {
        conditions.push_back(fmt::format(
            "(p.name LIKE ?{0} OR p.sku LIKE ?{0} OR p.barcode LIKE ?{0})", params.size() + 1));
        params.emplace_back("%" + *search + "%");
    }
    if (stock_status == "low")
        conditions.push_back("p.stock_quantity <= p.low_stock_threshold");
    else if (stock_status == "out")
        conditions.push_back("p.stock_quantity <= 0");
    else if (stock_status == "normal")
        conditions.push_back("p.stock_quantity > p.low_stock_threshold");
    std::string where = "WHERE " + join(conditions, " AND ");

    std::string from = "FROM products p " + where;
    return read_page(conn, count_of(from), "SELECT p.*", from, "ORDER BY p.sort_order, p.created_at DESC",
                     std::move(params), paging, db::read_row<Product>,
                     {"Failed to count products: ", "Failed to prepare query: ",
                      "Failed to query products: ", "Failed to collect products: "});
}

Result<Product> create_product(ProductData data) {
    POS_TRY(check_product(data, data.type, true));
    auto conn = POS_TRY(db::get_connection());
    std::string id = new_uuid();
    std::string now = now_text();
    std::int64_t opening = data.stock_quantity.value_or(0);

    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    // A positive opening stock enters through the stock writer, so that the new row and its
    // ledger row follow the same rules as every other movement; zero stock is booked nowhere.
    static constexpr std::array<std::string_view, 1> kOpening{"stock_quantity"};
    auto inserted = db::insert_record(conn, "products", data,
                                      {{"id", id},
                                       {"stock_quantity", opening > 0 ? 0 : opening},
                                       {"is_active", 1},
                                       {"created_at", now},
                                       {"updated_at", now}},
                                      {.apart = kOpening});
    if (!inserted) return fail("Failed to create product: " + inserted.error());
    if (opening > 0) {
        auto moved = add_stock(conn, id, opening, "in", {"初始库存", std::nullopt, "系统", now});
        if (!moved) return fail("Failed to record initial stock: " + moved.error().cause);
    }
    // Read back before the commit: an error then always means that nothing was written.
    auto product = POS_TRY_CTX(load_product(conn, id), "Failed to fetch created product: ");
    POS_TRY_CTX(tx.commit(), "Failed to commit create_product: ");
    return product;
}

Result<Product> update_product(std::string id, ProductData data) {
    auto conn = POS_TRY(db::get_connection());
    // An empty kind keeps the stored one, and the duration's bounds depend on it.
    std::string type = data.type;
    if (type.empty())
        type = conn.query_value<std::string>("SELECT type FROM products WHERE id = ?1", {id})
                   .value_or("");
    POS_TRY(check_product(data, type, false));
    // A key that is not given leaves its column as it is, so that a form sending only some
    // fields cannot reset the others; an empty name or kind keeps the stored one, and the
    // stock moves only through the stock writer.
    static constexpr std::array<std::string_view, 3> kByHand{"type", "name", "stock_quantity"};
    db::PartialUpdate update;
    update.set("updated_at", now_text());
    if (!data.type.empty()) update.set("type", data.type);
    if (!data.name.empty()) update.set("name", data.name);
    update.given(data, {.apart = kByHand});
    auto updated = update.run_by_id(conn, "products", id);
    if (!updated) return fail("Failed to update product: " + updated.error());
    return POS_TRY_CTX(load_product(conn, id), "Failed to fetch updated product: ");
}

Status delete_product(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    // The links and the retirement go together: an unknown id or a failed deactivation
    // leaves every service's consumable list as it was.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to start transaction: ");
    POS_TRY_CTX(conn.execute("DELETE FROM service_consumables WHERE service_id = ?1 OR "
                             "consumable_id = ?1",
                             {id}),
                "Failed to delete service consumable links: ");
    auto changed =
        POS_TRY_CTX(conn.execute("UPDATE products SET is_active = 0, updated_at = ?1 WHERE id = ?2",
                                 {now_text(), id}),
                    "Failed to delete product: ");
    if (changed == 0) return fail("产品不存在");
    POS_TRY_CTX(tx.commit(), "Failed to delete product: ");
    return ok();
}

}  // namespace pos::commands::inventory
