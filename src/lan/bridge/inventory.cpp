// The bridge's own answers of the products and inventory family: the product list and the
// low-stock alert list on the bridge's connection, and the step before every stock movement
// that names the session's account as its operator.
#include <fmt/format.h>

#include "commands/inventory/inventory.hpp"
#include "commands/inventory/rows.hpp"
#include "core/text.hpp"
#include "db/row_json.hpp"
#include "lan/access/fields.hpp"
#include "lan/access/rules.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::inventory {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

std::optional<std::string> non_empty_text(const Json& args, std::string_view key) {
    auto v = arg_string(member(args, key));
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// The list's row: nothing when a value cannot be read. Missing numbers and units read as the
// catalogue's defaults, other missing texts as null.
const db::RowShape& product_shape() {
    using commands::inventory::Product;
    static constexpr std::array<std::string_view, 14> kKeys{
        "id",        "name",     "type",    "price", "cost_price",
        "duration",  "stock_quantity",      "low_stock_threshold",
        "unit",      "category", "brand",   "barcode", "sku", "is_active"};
    static constexpr std::array<std::string_view, 5> kRequired{"id", "name", "type", "price",
                                                               "is_active"};
    static constexpr std::array<db::NamePair, 2> kDefaults{
        {{"low_stock_threshold", "COALESCE(low_stock_threshold, 10)"},
         {"unit", "COALESCE(unit, '件')"}}};
    static const db::RowShape shape = db::RowShape::of<Product>(
        {.keys = kKeys, .nulls_allowed = true, .required = kRequired, .sources = kDefaults});
    return shape;
}

// Active products by sort order then name, 50 a page (at most 200); every filter value is
// bound. The search also covers brands; "low" leaves out what is already out of stock.
ApiResult<Json> get_products(BridgeCtx& ctx) {
    const Json& args = ctx.args();
    PageArgs page = read_page_args(args);
    std::vector<std::string> conditions{"is_active = 1"};
    db::Params params;
    auto bind = [&](std::string_view condition, std::string value) {
        conditions.push_back(fmt::format(fmt::runtime(condition), params.size() + 1));
        params.emplace_back(std::move(value));
    };
    if (auto type = non_empty_text(args, "productType")) bind("type = ?{}", *type);
    if (auto category = non_empty_text(args, "category")) bind("category = ?{}", *category);
    if (auto search = non_empty_text(args, "search"))
        bind("(name LIKE ?{0} OR brand LIKE ?{0} OR barcode LIKE ?{0} OR sku LIKE ?{0})",
             "%" + *search + "%");
    auto status = arg_string(member(args, "stockStatus"));
    if (status == "normal")
        conditions.push_back("stock_quantity > low_stock_threshold");
    else if (status == "low")
        conditions.push_back("stock_quantity <= low_stock_threshold AND stock_quantity > 0");
    else if (status == "out")
        conditions.push_back("stock_quantity <= 0");
    std::string where = "WHERE " + join(conditions, " AND ");

    // A failed count is 0: the page still goes out.
    auto total = ctx.conn.query_value<std::int64_t>("SELECT COUNT(*) FROM products " + where,
                                                    std::span<const db::Param>(params));
    std::size_t n = params.size();
    params.emplace_back(page.per_page);
    params.emplace_back(page.offset());
    const db::RowShape& shape = product_shape();
    auto st = ctx.conn.prepare(
        fmt::format("SELECT {} FROM products {} ORDER BY sort_order, name LIMIT ?{} OFFSET ?{}",
                    shape.select_list(), where, n + 1, n + 2));
    if (!st || !st->bind(params)) return std::unexpected(query_failed());
    Json data = Json::array();
    for (bool first = true;; first = false) {
        auto more = st->step();
        if (!more && first) return std::unexpected(query_failed());
        if (!more || !*more) break;
        if (auto row = shape.json(st->row())) data.push_back(std::move(*row));
    }
    shape_costs(data, FieldView::of(ctx.caller()));
    return Json{{"data", std::move(data)},
                {"total", total.value_or(0)},
                {"page", page.page},
                {"per_page", page.per_page}};
}

// The desktop's alert selection, largest shortage first, as a bare list; a row that cannot be
// read is left out.
ApiResult<Json> get_inventory_alerts(BridgeCtx& ctx) {
    auto st = ctx.conn.prepare(commands::inventory::inventory_alerts_sql());
    if (!st) return std::unexpected(query_failed());
    Json out = Json::array();
    for (bool first = true;; first = false) {
        auto more = st->step();
        if (!more && first) return std::unexpected(query_failed());
        if (!more || !*more) break;
        if (auto alert = db::read_row<commands::inventory::InventoryAlert>(st->row()))
            out.push_back(Json(OJson(*alert)));
    }
    return out;
}

// The name a device's stock movement is booked under: the session account's employee, else
// its user name; never a key of the request.
std::optional<std::string> session_operator(BridgeCtx& ctx) {
    if (!ctx.caller().account_id) return std::nullopt;
    auto name = ctx.conn.query_value<std::optional<std::string>>(
        "SELECT COALESCE(NULLIF(e.name, ''), u.username) FROM user_accounts u "
        "LEFT JOIN employees e ON e.id = u.employee_id WHERE u.id = ?1",
        {*ctx.caller().account_id});
    return name ? *name : std::nullopt;
}

}  // namespace

// The operator of a stock movement is the session's, whatever the request sent: the row reads
// it from the Caller.
RuleStop operator_from_session(BridgeCtx& ctx) {
    ctx.checked.stock_operator = session_operator(ctx);
    return std::nullopt;
}

// A consumables list that does not read is refused in the form of the other refused writes.
RuleStop check_consumables(BridgeCtx& ctx) {
    auto list = commands::inventory::lan_consumables(member(ctx.args(), "consumables"));
    if (list) return std::nullopt;
    return ApiResult<Json>(Json{{"success", false}, {"error", list.error()}});
}

void register_queries(Queries& q) {
    q.query("get_products", &get_products);
    q.query("get_inventory_alerts", &get_inventory_alerts);
    q.rule({"stock_operator", &operator_from_session, nullptr});
    q.rule({"consumables_list", &check_consumables, nullptr});
}

}  // namespace pos::lan::bridge::inventory
