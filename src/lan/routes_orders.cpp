// Orders and products for phones and tablets, without the bridge: one order with its lines,
// the latest orders, the order a tablet shows as current, and the catalogue. Orders keep to
// the session's order scope; an order outside it reads as absent.
#include "commands/inventory/records.hpp"
#include "commands/order/list.hpp"
#include "core/record_json.hpp"
#include "db/read_row.hpp"
#include "db/row_json.hpp"
#include "lan/access/rules.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// One order of the phone's list and the tablet's current order, in the phones' key names.
struct OrderEntry {
    std::string id;
    std::string order_no;
    double total_amount = 0;
    std::string status;
    std::string created_at;
    std::optional<std::string> customer_name;

    static constexpr auto fields() {
        using R = OrderEntry;
        return std::tuple{field("id", &R::id),
                          field("orderNo", &R::order_no),
                          field("totalAmount", &R::total_amount),
                          field("status", &R::status),
                          field("createdAt", &R::created_at),
                          field("customerName", &R::customer_name)};
    }
};

// The order list's columns, named as the entry's fields.
constexpr const char* kOrderListColumns =
    "o.id, o.order_no AS orderNo, o.final_amount AS totalAmount, o.status, "
    "o.created_at AS createdAt, c.name AS customerName";

Result<Json> list_entry(const db::Row& r) {
    return Json(OJson(POS_TRY(db::read_row<OrderEntry>(r))));
}

struct OrderLine {
    std::string item_name;
    std::string type;
    double price = 0;
    std::int64_t quantity = 0;
    double subtotal = 0;

    static constexpr auto fields() {
        using R = OrderLine;
        return std::tuple{field("item_name", &R::item_name), field("type", &R::type),
                          field("price", &R::price), field("quantity", &R::quantity),
                          field("subtotal", &R::subtotal)};
    }
};

// One order with its lines; lines that cannot even be asked for leave the key out.
struct OrderObject {
    std::string id;
    std::string order_no;
    std::optional<std::string> customer_id;
    std::optional<std::string> customer_name;
    double final_amount = 0;
    std::string status;
    std::string created_at;
    std::optional<std::vector<OrderLine>> items;

    static constexpr auto fields() {
        using R = OrderObject;
        return std::tuple{field("id", &R::id),
                          field("order_no", &R::order_no),
                          field("customer_id", &R::customer_id),
                          field("customer_name", &R::customer_name),
                          field("final_amount", &R::final_amount),
                          field("status", &R::status),
                          field("created_at", &R::created_at),
                          field("items", &R::items).omitted().loaded()};
    }
};

// The order object with its lines: absent when there is no such order in scope, or its row
// cannot be read.
std::optional<Json> order_object(db::Connection& conn, const commands::order::OrderScope& scope,
                                 const std::string& id) {
    auto st = commands::order::select_orders(conn,
                                             "o.id, o.order_no, o.customer_id, o.final_amount, "
                                             "o.status, o.created_at, c.name AS customer_name",
                                             {.scope = scope, .id = id});
    if (!st) return std::nullopt;
    auto more = st->step();
    if (!more || !*more) return std::nullopt;
    auto order = db::read_row<OrderObject>(st->row());
    if (!order) return std::nullopt;

    auto lines = commands::order::prepare_order_lines(
        conn, "i.item_name, i.type, i.price, i.quantity, i.subtotal");
    // A failed run gives no lines.
    if (lines) {
        order->items.emplace();
        if (lines->bind({order->id})) order->items = lines->collect_skip(db::read_row<OrderLine>);
    }
    return Json(OJson(*order));
}

}  // namespace

HttpReply handle_get_order(RouteCtx& ctx) {
    auto scope = access::order_scope(ctx.caller);
    OrderLookupResponse reply;
    if (auto order = order_object(ctx.db(), scope, ctx.req.params.at("id"))) {
        reply.success = true;
        reply.order = std::move(*order);
    }
    return json_reply(OJson(reply));
}

HttpReply handle_phone_orders(RouteCtx& ctx) {
    auto st = commands::order::select_orders(
        ctx.db(), kOrderListColumns,
        {.scope = access::order_scope(ctx.caller), .limit = {.first = 100}});
    if (!st) return error_reply({500, kQueryFailed});
    return json_reply(data_reply(Json(st->collect_skip(list_entry))));
}

HttpReply handle_tablet_current_order(RouteCtx& ctx) {
    auto st = commands::order::select_orders(ctx.db(), kOrderListColumns,
                                             {.scope = access::order_scope(ctx.caller),
                                              .statuses = {"pending", "completed"},
                                              .limit = {.first = 1}});
    Json order = nullptr;
    if (st) {
        auto more = st->step();
        if (more && *more)
            if (auto entry = list_entry(st->row())) {
                order = std::move(*entry);
                // The tablet shows the order itself; its lines are not read.
                order["services"] = Json::array();
            }
    }
    Json j;
    j["order"] = std::move(order);
    return json_reply(j);
}

HttpReply handle_phone_products(RouteCtx& ctx) {
    using commands::inventory::Product;
    // Missing numbers read 0; a row without its id, name, kind or price is left out.
    static constexpr std::array<std::string_view, 6> kKeys{"id",    "name",     "type",
                                                           "price", "duration", "stock_quantity"};
    static constexpr std::array<std::string_view, 4> kRequired{"id", "name", "type", "price"};
    static const db::RowShape shape = db::RowShape::of<Product>({.keys = kKeys,
                                                                 .names = Product::camel_names,
                                                                 .nulls_allowed = true,
                                                                 .required = kRequired});
    auto st = ctx.db().prepare("SELECT " + shape.select_list() +
                               " FROM products ORDER BY name LIMIT 200");
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([](const db::Row& r) { return shape.json(r); });
    return json_reply(data_reply(Json(std::move(items))));
}

}  // namespace pos::lan
