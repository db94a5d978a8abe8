// The phone's short lists: the latest appointments, the customers by last visit and the
// active staff. The first two keep to the session's data scopes and mask customer phones
// unless the account holds customer.view_sensitive.
#include "commands/appointment/list.hpp"
#include "commands/customer/list.hpp"
#include "core/phone_mask.hpp"
#include "lan/access/fields.hpp"
#include "lan/access/rules.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace {

// Prepares a list's statement with its scope values bound; nothing when it cannot be prepared.
std::optional<db::Statement> prepare_list(db::Connection& conn, const std::string& sql,
                                          const db::Params& params) {
    auto st = conn.prepare(sql);
    if (!st) return std::nullopt;
    if (!st->bind(params)) return std::nullopt;
    return std::move(*st);
}

}  // namespace

Json data_reply(Json data) {
    Json j;
    j["data"] = std::move(data);
    return j;
}

Json nullable(std::optional<std::string> v) {
    return v ? Json(std::move(*v)) : Json(nullptr);
}

Reply handle_phone_appointments(RouteCtx& ctx) {
    bool sensitive = has_permission(ctx.caller.keys, "customer.view_sensitive");
    auto st = commands::appointment::select_appointments(
        ctx.db(),
        "SELECT a.id, a.appointment_time, a.duration, a.status, a.notes, c.name, c.phone, "
        "e.name FROM appointments a LEFT JOIN customers c ON a.customer_id = c.id "
        "LEFT JOIN employees e ON a.technician_id = e.id",
        {.scope = access::appointment_scope_of(ctx.caller),
         .newest_first = true,
         .limit = {.first = 100}});
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([&](const db::Row& r) -> Result<Json> {
        Json j;
        j["id"] = POS_TRY(r.text(0));
        j["scheduledAt"] = POS_TRY(r.text(1));
        j["duration"] = POS_TRY(r.i64(2));
        j["status"] = POS_TRY(r.text(3));
        j["notes"] = nullable(POS_TRY(r.opt_text(4)));
        j["customerName"] = nullable(POS_TRY(r.opt_text(5)));
        j["customerPhone"] = nullable(mask_phone(POS_TRY(r.opt_text(6)), sensitive));
        j["technicianName"] = nullable(POS_TRY(r.opt_text(7)));
        return j;
    });
    return json_reply(data_reply(Json(std::move(items))));
}

Reply handle_phone_customers(RouteCtx& ctx) {
    bool sensitive = has_permission(ctx.caller.keys, "customer.view_sensitive");
    auto st =
        commands::customer::CustomerQuery({.scope = access::customer_scope_of(ctx.caller),
                                           .order = commands::customer::CustomerOrder::last_visit,
                                           .limit = {.first = 200}})
            .rows(ctx.db(),
                  "id, name, phone, gender, birthday, member_level, tags, total_spending, "
                  "visit_count, last_visit");
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([&](const db::Row& r) -> Result<Json> {
        Json j;
        j["id"] = POS_TRY(r.text(0));
        j["name"] = POS_TRY(r.text(1));
        j["phone"] = nullable(mask_phone(POS_TRY(r.opt_text(2)), sensitive));
        j["gender"] = nullable(POS_TRY(r.opt_text(3)));
        j["birthday"] = nullable(POS_TRY(r.opt_text(4)));
        j["memberLevel"] = nullable(POS_TRY(r.opt_text(5)));
        j["tags"] = nullable(POS_TRY(r.opt_text(6)));  // the stored JSON text, not parsed
        j["totalSpending"] = POS_TRY(r.opt_real(7)).value_or(0.0);
        j["visitCount"] = POS_TRY(r.opt_i64(8)).value_or(0);
        j["lastVisit"] = nullable(POS_TRY(r.opt_text(9)));
        return j;
    });
    Json data;
    data["total"] = items.size();
    data["customers"] = std::move(items);
    return json_reply(data_reply(std::move(data)));
}

Reply handle_phone_employees(RouteCtx& ctx) {
    access::FieldView view = access::FieldView::of(ctx.caller);
    auto st = prepare_list(ctx.db(),
                           "SELECT id, name, phone, role, status FROM employees WHERE status = "
                           "'active' ORDER BY name",
                           {});
    if (!st) return error_reply({500, kQueryFailed});
    auto items = st->collect_skip([](const db::Row& r) -> Result<Json> {
        Json j;
        j["id"] = POS_TRY(r.text(0));
        j["name"] = POS_TRY(r.text(1));
        j["phone"] = nullable(POS_TRY(r.opt_text(2)));
        j["role"] = POS_TRY(r.text(3));
        j["status"] = POS_TRY(r.text(4));
        return j;
    });
    Json list(std::move(items));
    access::shape_employees(list, view);
    return json_reply(data_reply(std::move(list)));
}

}  // namespace pos::lan
