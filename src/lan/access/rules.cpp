#include "lan/access/rules.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "dispatch/dispatcher.hpp"
#include "lan/access/employee_rule.hpp"
#include "lan/access/fields.hpp"

namespace pos::lan::access {

namespace {

// The keys and answer paths each data-scope rule holds to the scope: the code below reads
// exactly these, and the start-up check holds the rows to them.
constexpr std::string_view kCustomerKeys[] = {"id", "customer_id", "customerId", "customer_ids",
                                              "customerIds"};
constexpr std::string_view kListIds[] = {"[].id"};
constexpr std::string_view kAppointmentListIds[] = {"[].id", "[].appointment.id"};
constexpr std::string_view kIdKey[] = {"id"};
constexpr std::string_view kOrderKeys[] = {"id", "orderId", "order_id"};
constexpr std::string_view kCustomerOfWriteKeys[] = {"customer_id", "customerId",
                                                     "data.customer_id"};
constexpr std::string_view kAppointmentOfWriteKeys[] = {"appointment_id", "appointmentId"};
constexpr std::string_view kPhotoKeys[] = {"photoId", "photo_id", "id"};

// The member at a path of keys ("data.customer_id"), none when a step is missing.
const Json* at_path(const Json& args, std::string_view path) {
    const Json* at = &args;
    for (std::size_t start = 0; at && start <= path.size();) {
        std::size_t end = std::min(path.find('.', start), path.size());
        at = dispatch::lan_read::member(*at, path.substr(start, end - start));
        start = end + 1;
    }
    return at;
}

std::string text_at(const Json& args, std::string_view path) {
    const Json* v = at_path(args, path);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool sees_all_customers(const dispatch::Caller& c) {
    return customer_scope(c).kind == commands::customer::CustomerScope::Kind::all;
}

using InScope = bool (*)(db::Connection&, const dispatch::Caller&, const std::string&);

// Records each id argument of the keys (a text, or each text of a list) whose record is out of
// scope among the checked values, so that the row, which reads it as absent, answers as for an
// unknown record.
void check_ids(BridgeCtx& ctx, ScopedPaths keys, InScope in_scope) {
    auto check = [&](const Json& v) {
        if (v.is_string() && !in_scope(ctx.conn, ctx.caller(), v.get<std::string>()))
            ctx.checked.out_of_scope_ids.push_back(v.get<std::string>());
    };
    for (std::string_view key : keys) {
        const Json* v = at_path(ctx.args(), key);
        if (!v) continue;
        if (v->is_array())
            for (const auto& e : *v) check(e);
        else
            check(*v);
    }
}

RuleStop check_customer_id(BridgeCtx& ctx) {
    if (!sees_all_customers(ctx.caller())) check_ids(ctx, kCustomerKeys, &customer_in_scope);
    return std::nullopt;
}

RuleStop check_appointment_id(BridgeCtx& ctx) {
    if (!appointment_scope(ctx.caller()).all) check_ids(ctx, kIdKey, &appointment_in_scope);
    return std::nullopt;
}

RuleStop check_order_id(BridgeCtx& ctx) {
    if (!order_scope(ctx.caller()).all) check_ids(ctx, kOrderKeys, &order_in_scope);
    return std::nullopt;
}

// A stock movement's reference names the order it came from: a caller that sees only its own
// orders gets no order ids of others' to try.
void hide_order_references(BridgeCtx& ctx, Json& value) {
    if (order_scope(ctx.caller()).all) return;
    Json* list = &value;
    if (value.is_object())
        if (auto it = value.find("data"); it != value.end()) list = &*it;
    if (!list->is_array()) return;
    for (auto& e : *list)
        if (e.is_object())
            if (auto it = e.find("reference_id"); it != e.end()) *it = nullptr;
}

template <class Keep>
void keep_elements(Json& value, Keep keep) {
    if (!value.is_array()) return;
    Json kept = Json::array();
    for (auto& e : value)
        if (keep(e)) kept.push_back(std::move(e));
    value = std::move(kept);
}

std::string text_member(const Json& e, const char* key) {
    auto it = e.is_object() ? e.find(key) : e.end();
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A write that names a customer (a checkout's, a booking's) keeps to the customer scope: one
// outside it is refused as an unknown customer, before anything is written.
RuleStop customer_of_write(BridgeCtx& ctx) {
    if (sees_all_customers(ctx.caller())) return std::nullopt;
    for (std::string_view key : kCustomerOfWriteKeys)
        if (std::string id = text_at(ctx.args(), key);
            !id.empty() && !customer_in_scope(ctx.conn, ctx.caller(), id))
            return row_refusal(ctx, "客户不存在");
    return std::nullopt;
}

// A write that names a booking (a checkout that completes it) keeps to the appointment scope:
// one outside it is refused as an unknown booking, before anything is written.
RuleStop appointment_of_write(BridgeCtx& ctx) {
    if (appointment_scope(ctx.caller()).all) return std::nullopt;
    for (std::string_view key : kAppointmentOfWriteKeys)
        if (std::string id = text_at(ctx.args(), key);
            !id.empty() && !appointment_in_scope(ctx.conn, ctx.caller(), id))
            return row_refusal(ctx, "预约不存在");
    return std::nullopt;
}

// A write of one customer by its "id": one outside the scope is refused as unknown before the
// row runs (an unknown update would still leave a log row).
RuleStop customer_record_write(BridgeCtx& ctx) {
    if (sees_all_customers(ctx.caller())) return std::nullopt;
    if (!customer_in_scope(ctx.conn, ctx.caller(), text_at(ctx.args(), kIdKey[0])))
        return row_refusal(ctx, "客户不存在");
    return std::nullopt;
}

// A customer's photo is the customer's: one of a customer outside the scope is unknown.
RuleStop check_photo_id(BridgeCtx& ctx) {
    if (sees_all_customers(ctx.caller())) return std::nullopt;
    for (std::string_view key : kPhotoKeys) {
        const Json* v = at_path(ctx.args(), key);
        if (!v || !v->is_string()) continue;
        const std::string id = v->get<std::string>();
        auto owner = ctx.conn.query_value<std::string>(
            "SELECT customer_id FROM customer_photos WHERE id = ?1", {id});
        if (!owner || !customer_in_scope(ctx.conn, ctx.caller(), *owner))
            ctx.checked.out_of_scope_ids.push_back(id);
    }
    return std::nullopt;
}

void keep_customers_in_scope(BridgeCtx& ctx, Json& value) {
    using Kind = commands::customer::CustomerScope::Kind;
    const auto scope = customer_scope(ctx.caller());
    switch (scope.kind) {
        case Kind::all:
            return;
        case Kind::none:
            keep_elements(value, [](const Json&) { return false; });
            return;
        case Kind::served:
            break;
    }
    std::set<std::string> served;
    if (auto ids = commands::customer::served_customer_ids(ctx.conn, scope.technician_id))
        served.insert(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
    keep_elements(value, [&](const Json& e) { return served.count(text_member(e, "id")) > 0; });
}

void keep_appointments_in_scope(BridgeCtx& ctx, Json& value) {
    const auto& c = ctx.caller();
    if (appointment_scope(c).all) return;
    // An appointment with details keeps the appointment nested.
    keep_elements(value, [&](const Json& e) {
        const Json* a = e.is_object() && e.contains("appointment") ? &e["appointment"] : &e;
        return c.employee_id && text_member(*a, "technician_id") == *c.employee_id;
    });
}

}  // namespace

// A scope of "all" still asks for the row: an unknown id is in nobody's scope.
bool customer_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    return commands::customer::customer_visible(conn, customer_scope(c), id);
}

bool appointment_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    return commands::appointment::appointment_visible(conn, appointment_scope(c), id);
}

bool order_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    return commands::order::order_visible(conn, order_scope(c), id);
}

RuleStop row_refusal(BridgeCtx& ctx, std::string_view message) {
    const dispatch::Entry* row = dispatch::registry().find_lan(ctx.call.name);
    dispatch::LanReply form = row && row->lan ? row->lan->reply : dispatch::LanReply::value;
    dispatch::Outcome refused{fail(std::string(message))};
    return ApiResult<Json>(dispatch::lan_body(form, std::move(refused)).body);
}

void RuleTable::add(const Rule& rule) {
    if (find(rule.name))
        repeated_.emplace_back(rule.name);
    else
        rules_.push_back(rule);
}

const Rule* RuleTable::find(std::string_view name) const {
    for (const auto& r : rules_)
        if (r.name == name) return &r;
    return nullptr;
}

void add_access_rules(RuleTable& t) {
    const auto customers = Scoped::customers;
    const auto appointments = Scoped::appointments;
    t.add({"customer", &check_customer_id, nullptr, false, customers, kCustomerKeys});
    t.add({"customer_list", nullptr, &keep_customers_in_scope, false, customers, {}, kListIds});
    t.add({"appointment", &check_appointment_id, nullptr, false, appointments, kIdKey});
    t.add({"appointment_list",
           nullptr,
           &keep_appointments_in_scope,
           false,
           appointments,
           {},
           kAppointmentListIds});
    t.add(
        {"customer_of_write", &customer_of_write, nullptr, false, customers, kCustomerOfWriteKeys});
    t.add({"customer_write", &customer_record_write, nullptr, false, customers, kIdKey});
    t.add({"appointment_of_write", &appointment_of_write, nullptr, false, appointments,
           kAppointmentOfWriteKeys});
    t.add({"photo_customer", &check_photo_id, nullptr, false, customers, kPhotoKeys});
    t.add({"order", &check_order_id, nullptr, false, Scoped::orders, kOrderKeys});
    t.add({"stock_records", nullptr, &hide_order_references});
    t.add({"own_employee_attendance", &own_employee_attendance, nullptr, true});
    t.add({"own_employee_salary", &own_employee_salary, nullptr, true});
    // The members shown by key (fields.hpp) run where the others do, on the row's value.
    t.add({"employee_fields", nullptr, &employee_fields_rule});
    t.add({"cost_fields", nullptr, &cost_fields_rule});
    t.add({"revenue_fields", nullptr, &revenue_fields_rule});
    t.add({"performance_fields", nullptr, &performance_fields_rule});
    t.add({"order_fields", nullptr, &order_fields_rule});
}

}  // namespace pos::lan::access
