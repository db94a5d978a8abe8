// The phone's short lists: the latest appointments, the customers by last visit and the
// active staff. The first two keep to the session's data scopes and mask customer phones
// unless the account holds customer.view_sensitive.
#include <array>

#include "commands/appointment/list.hpp"
#include "commands/customer/list.hpp"
#include "lan/access/fields.hpp"
#include "lan/access/rules.hpp"
#include "lan/records.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// Prepares a list's statement with its scope values bound; nothing when it cannot be prepared.
std::optional<db::Statement> prepare_list(db::Connection& conn, const std::string& sql,
                                          const db::Params& params) {
    auto st = conn.prepare(sql);
    if (!st) return std::nullopt;
    // A statement that cannot be prepared and one whose values cannot be bound both come back as
    // nothing, so the caller needs only one check before it answers 500.
    if (!st->bind(params)) return std::nullopt;
    return std::move(*st);
}

}  // namespace

// Wraps a payload as {"data": ...}, the envelope that the order, product and home figure routes
// answer with too. The payload is taken by value and moved in, so callers hand over large lists
// with std::move.
Json data_reply(Json data) {
    Json j;
    j["data"] = std::move(data);
    return j;
}

HttpReply handle_phone_appointments(RouteCtx& ctx) {
    static constexpr std::array<std::string_view, 1> kPhones{"customerPhone"};
    // Built once, on the first request, and then shared by every caller. Nothing that depends on
    // the session may go into it, which is why the masking choice is passed with each row below.
    static const db::RowShape shape = db::RowShape::of<PhoneAppointment>({.phones = kPhones});
    bool sensitive = has_permission(ctx.caller.keys, "customer.view_sensitive");
    // The LEFT JOINs keep an appointment whose customer or technician row is gone; the columns
    // joined from that table are then null.
    auto st = commands::appointment::select_appointments(
        ctx.db(),
        "SELECT " + shape.select_list() +
            " FROM appointments a LEFT JOIN customers c ON a.customer_id = c.id "
            "LEFT JOIN employees e ON a.technician_id = e.id",
        {.scope = access::appointment_scope(ctx.caller),
         .newest_first = true,
         .limit = {.first = 100}});
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([&](const db::Row& r) { return shape.json(r, sensitive); });
    return json_reply(data_reply(Json(std::move(items))));
}

HttpReply handle_phone_customers(RouteCtx& ctx) {
    static constexpr std::array<std::string_view, 10> kKeys{
        "id",           "name", "phone",          "gender",      "birthday",
        "member_level", "tags", "total_spending", "visit_count", "last_visit"};
    static const db::RowShape shape =
        customer_shape(kKeys, commands::customer::Customer::camel_names);
    bool sensitive = has_permission(ctx.caller.keys, "customer.view_sensitive");
    auto st =
        commands::customer::CustomerQuery({.scope = access::customer_scope(ctx.caller),
                                           .order = commands::customer::CustomerOrder::last_visit,
                                           .limit = {.first = 200}})
            .rows(ctx.db(), shape.select_list());
    if (!st) return error_reply({500, kQueryFailed});
    // "tags" is the stored JSON text, not parsed.
    auto items = st->collect_skip([&](const db::Row& r) { return shape.json(r, sensitive); });
    Json data;
    // Read the size before the next line moves the list away. It counts the rows in this reply,
    // not the customers in scope: with 350 in scope it is at most 200.
    data["total"] = items.size();
    data["customers"] = std::move(items);
    return json_reply(data_reply(std::move(data)));
}

HttpReply handle_phone_employees(RouteCtx& ctx) {
    static const db::RowShape shape = db::RowShape::of<PhoneEmployee>();
    access::FieldView view = access::FieldView::of(ctx.caller);
    // The SQL has no placeholders, so the parameters are empty, and no session scope narrows the
    // rows: every caller's list starts from the same active staff.
    auto st = prepare_list(
        ctx.db(),
        "SELECT " + shape.select_list() + " FROM employees WHERE status = 'active' ORDER BY name",
        {});
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([](const db::Row& r) { return shape.json(r); });
    Json list(std::move(items));
    // What this caller may see is applied to the finished JSON in place, so it has to run before
    // the list is moved into the reply.
    access::shape_employees(list, view);
    return json_reply(data_reply(std::move(list)));
}

}  // namespace pos::lan
