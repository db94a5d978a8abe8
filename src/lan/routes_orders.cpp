// Orders and products for phones and tablets, without the bridge: one order with its lines,
// the latest orders, the order a tablet shows as current, and the catalogue. Orders keep to
// the session's order scope; an order outside it reads as absent.
#include "commands/order/list.hpp"
#include "lan/bridge/scopes.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// The order list's columns.
constexpr const char* kOrderListColumns =
    "o.id, o.order_no, o.final_amount, o.status, o.created_at, c.name AS customer_name";

Result<Json> list_entry(const db::Row& r) {
    Json j;
    j["id"] = POS_TRY(r.text(0));
    j["orderNo"] = POS_TRY(r.text(1));
    j["totalAmount"] = POS_TRY(r.real(2));
    j["status"] = POS_TRY(r.text(3));
    j["createdAt"] = POS_TRY(r.text(4));
    j["customerName"] = nullable(POS_TRY(r.opt_text(5)));
    return j;
}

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
    auto order = [](const db::Row& r) -> Result<Json> {
        Json j;
        j["id"] = POS_TRY(r.text("id"));
        j["order_no"] = POS_TRY(r.text("order_no"));
        j["customer_id"] = nullable(POS_TRY(r.opt_text("customer_id")));
        j["customer_name"] = nullable(POS_TRY(r.opt_text("customer_name")));
        j["final_amount"] = POS_TRY(r.real("final_amount"));
        j["status"] = POS_TRY(r.text("status"));
        j["created_at"] = POS_TRY(r.text("created_at"));
        return j;
    }(st->row());
    if (!order) return std::nullopt;

    auto lines = commands::order::prepare_order_lines(
        conn, "i.item_name, i.type, i.price, i.quantity, i.subtotal");
    // Lines that cannot even be asked for leave the key out; a failed run gives no lines.
    if (!lines) return std::move(*order);
    Json items = Json::array();
    if (lines->bind({(*order)["id"].get<std::string>()}))
        for (auto& line : lines->collect_skip([](const db::Row& r) -> Result<Json> {
                 Json j;
                 j["item_name"] = POS_TRY(r.text(0));
                 j["type"] = POS_TRY(r.text(1));
                 j["price"] = POS_TRY(r.real(2));
                 j["quantity"] = POS_TRY(r.i64(3));
                 j["subtotal"] = POS_TRY(r.real(4));
                 return j;
             }))
            items.push_back(std::move(line));
    (*order)["items"] = std::move(items);
    return std::move(*order);
}

}  // namespace

Reply handle_get_order(RouteCtx& ctx) {
    auto scope = bridge::order_scope_of(ctx.caller);
    OrderLookupResponse reply;
    if (auto order = order_object(ctx.db(), scope, ctx.req.params.at("id"))) {
        reply.success = true;
        reply.order = std::move(*order);
    }
    return json_reply(OJson(reply));
}

Reply handle_phone_orders(RouteCtx& ctx) {
    auto st = commands::order::select_orders(
        ctx.db(), kOrderListColumns,
        {.scope = bridge::order_scope_of(ctx.caller), .limit = {.first = 100}});
    if (!st) return error_reply({500, kQueryFailed});
    return json_reply(data_reply(Json(st->collect_skip(list_entry))));
}

Reply handle_tablet_current_order(RouteCtx& ctx) {
    auto st = commands::order::select_orders(ctx.db(), kOrderListColumns,
                                             {.scope = bridge::order_scope_of(ctx.caller),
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

Reply handle_phone_products(RouteCtx& ctx) {
    auto st = ctx.db().prepare(
        "SELECT id, name, type, price, duration, stock_quantity FROM products ORDER BY name "
        "LIMIT 200");
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([](const db::Row& r) -> Result<Json> {
        Json j;
        j["id"] = POS_TRY(r.text(0));
        j["name"] = POS_TRY(r.text(1));
        j["type"] = POS_TRY(r.text(2));
        j["price"] = POS_TRY(r.real(3));
        j["duration"] = POS_TRY(r.opt_i64(4)).value_or(0);
        j["stockQuantity"] = POS_TRY(r.opt_i64(5)).value_or(0);
        return j;
    });
    return json_reply(data_reply(Json(std::move(items))));
}

}  // namespace pos::lan
