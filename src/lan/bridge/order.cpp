// The bridge's own answers of the orders family: the order list of get_orders and
// get_customer_orders (plain orders with their lines, paged, held to the caller's order scope),
// and the price and technician checks before a device's checkout.
#include "commands/order/list.hpp"
#include "commands/order/records.hpp"
#include "lan/access/rules.hpp"
#include "lan/auth.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/records.hpp"

namespace pos::lan::bridge::order {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

constexpr const char* kNotBookable = "所选技师不在职或不可预约";

// Runs a statement to its end, keeping the rows that read; a failed step fails the list.
ApiResult<Json> read_rows(db::Statement& st, const db::RowShape& shape) {
    Json out = Json::array();
    for (;;) {
        auto more = st.step();
        if (!more) return std::unexpected(query_failed());
        if (!*more) return out;
        if (auto row = shape.json(st.row())) out.push_back(std::move(*row));
    }
}

// "first,last" as the list's day range; nothing unless it splits into exactly two parts with a
// first part. The parts are taken as they stand.
std::optional<std::pair<std::string, std::string>> day_range(const Json& args) {
    const Json* found = member(args, "date_range");
    if (!found) found = member(args, "dateRange");
    auto text = arg_string(found);
    if (!text) return std::nullopt;
    auto parts = commands::order::split_day_range(*text);
    if (!parts || parts->first.empty()) return std::nullopt;
    return parts;
}

ApiResult<Json> order_list(BridgeCtx& ctx, bool by_customer) {
    const Json& args = ctx.args();
    PageArgs page = read_page_args(args);
    commands::order::OrderFilter filter{
        .scope = order_scope(ctx.caller()),
        .days = day_range(args),
        .limit = {.per_page = page.per_page, .offset = page.offset()}};
    if (by_customer) {
        const Json* found = member(args, "customer_id");
        if (!found) found = member(args, "customerId");
        if (auto id = arg_string(found); id && !id->empty()) filter.customer_id = std::move(*id);
    }
    static const db::RowShape order_shape = db::RowShape::of<OrderEntry>();
    static const db::RowShape line_shape = db::RowShape::of<OrderEntryLine>();
    auto st = commands::order::select_orders(ctx.conn, order_shape.select_list(), filter);
    if (!st) return std::unexpected(query_failed());
    auto orders = read_rows(*st, order_shape);
    if (!orders) return orders;

    auto lines = commands::order::prepare_order_lines(ctx.conn, line_shape.select_list());
    if (!lines) return std::unexpected(query_failed());
    for (auto& o : *orders) {
        lines->reset();
        if (!lines->bind({o["id"].get<std::string>()})) return std::unexpected(query_failed());
        auto items = read_rows(*lines, line_shape);
        if (!items) return items;
        o["items"] = std::move(*items);
    }
    return Json{{"data", std::move(*orders)}};
}

// The catalogue price of a line's item: products for services and goods, package_cards for
// packages; nothing when the item is not there (or the type is neither).
ApiResult<std::optional<double>> catalogue_price(db::Connection& conn,
                                                 const commands::order::CreateOrderItemData& l) {
    const char* sql = nullptr;
    if (l.type == "service" || l.type == "product")
        sql = "SELECT price FROM products WHERE id = ?1";
    else if (l.type == "package")
        sql = "SELECT price FROM package_cards WHERE id = ?1";
    else
        return std::optional<double>{};
    auto price = conn.query_optional<std::optional<double>>(sql, {l.item_id});
    if (!price) return std::unexpected(query_failed());
    // No such item and a NULL price are both no price.
    return price->value_or(std::nullopt);
}

}  // namespace

// A device sells only what the catalogue has: a line of another type than service, product
// and package is refused (no price could be checked for it). A device that may not change
// prices sells at the catalogue's: a line whose price differs from its item's, or whose item
// is not in the catalogue, is refused before the checkout. Arguments that do not read are
// left to the row, which answers the conversion's failure.
RuleStop check_prices(BridgeCtx& ctx) {
    const Json& args = ctx.args();
    const Json* data = member(args, "data");
    auto order = decode::decode<commands::order::CreateOrderData>(data ? *data : args);
    if (!order) return std::nullopt;
    for (const auto& line : order->items)
        if (line.type != "service" && line.type != "product" && line.type != "package")
            return ApiResult<Json>(std::unexpected(ApiError{403, kDenied}));
    if (has_permission(ctx.caller().keys, "billing.change_price")) return std::nullopt;
    for (const auto& line : order->items) {
        auto price = catalogue_price(ctx.conn, line);
        if (!price) return ApiResult<Json>(std::unexpected(price.error()));
        if (!*price || **price != line.price)
            return ApiResult<Json>(std::unexpected(ApiError{403, kDenied}));
    }
    return std::nullopt;
}

// A device's sale pays commission to the technician each line names: only an active employee
// open for bookings may be named, never a departed, inactive or unbookable one. A line without
// a technician is the row's own business.
RuleStop check_technicians(BridgeCtx& ctx) {
    const Json& args = ctx.args();
    const Json* data = member(args, "data");
    auto order = decode::decode<commands::order::CreateOrderData>(data ? *data : args);
    if (!order) return std::nullopt;
    for (const auto& line : order->items) {
        if (!line.technician_id || line.technician_id->empty()) continue;
        auto bookable = ctx.conn.query_optional<std::int64_t>(
            "SELECT 1 FROM employees WHERE id = ?1 AND status = 'active' AND can_book = 1",
            {*line.technician_id});
        if (!bookable) return ApiResult<Json>(std::unexpected(query_failed()));
        if (!*bookable) return ApiResult<Json>(std::unexpected(ApiError{400, kNotBookable}));
    }
    return std::nullopt;
}

// The keys scoped_signature checks, the first one present.
constexpr std::string_view kSignatureKeys[] = {"orderId", "order_id"};

// An order outside the caller's order scope has no signature to show, as an unknown one.
RuleStop scoped_signature(BridgeCtx& ctx) {
    if (order_scope(ctx.caller()).all) return std::nullopt;
    const Json& args = ctx.args();
    const Json* found = member(args, kSignatureKeys[0]);
    if (!found) found = member(args, kSignatureKeys[1]);
    auto id = arg_string(found);
    if (!id || id->empty() || order_in_scope(ctx.conn, ctx.caller(), *id)) return std::nullopt;
    return ApiResult<Json>(Json{{"data", nullptr}});
}

void register_queries(Queries& q) {
    q.query("get_orders", [](BridgeCtx& ctx) { return order_list(ctx, false); });
    q.query("get_customer_orders", [](BridgeCtx& ctx) { return order_list(ctx, true); });
    q.rule({"order_signature", &scoped_signature, nullptr, false, Scoped::orders, kSignatureKeys});
    q.rule({"catalogue_prices", &check_prices, nullptr});
    q.rule({"order_technicians", &check_technicians, nullptr});
}

}  // namespace pos::lan::bridge::order
