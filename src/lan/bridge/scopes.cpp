/*
 * Turns the scope texts carried by a session's Caller into limits on which customers, appointments
 * and orders it may reach. The texts are read into small enums, and those into the filter objects
 * that the command families' queries take, so lists and single lookups share one reading. A table
 * of named rules applies them around a row's run: some act before it, on its arguments or the
 * Caller, and others after it, on its value. A before rule either stops the row with an answer or
 * returns nothing and lets it go on.
 */
#include "lan/bridge/scopes.hpp"

#include <array>
#include <iterator>
#include <set>

#include "lan/bridge/bridge.hpp"
#include "lan/bridge/fields.hpp"
#include "lan/bridge/permissions.hpp"

namespace pos::lan::bridge {

namespace {

std::string scope_value(const dispatch::Caller& c, const char* key) {
    // A scope the Caller lacks reads as empty text, which the readers below turn into their
    // narrower default, not into "all".
    auto it = c.scopes.find(key);
    return it == c.scopes.end() ? std::string() : it->second;
}

RecordScope record_scope(const dispatch::Caller& c, const char* key) {
    // The match is exact: "All" or a misspelt value gives own.
    return scope_value(c, key) == "all" ? RecordScope::all : RecordScope::own;
}

using InScope = bool (*)(db::Connection&, const dispatch::Caller&, const std::string&);

// Blanks each id argument of the keys whose record is out of scope, so that the row answers as
// for an unknown record.
template <std::size_t N>
void blank_out_of_scope(BridgeCtx& ctx, const std::array<const char*, N>& keys, InScope in_scope) {
    // The call's own arguments are changed in place, so what later reads them sees the blank. Each
    // key is checked by itself: with "id" in scope and "customer_id" outside it, just the second
    // is blanked.
    Json& args = *ctx.call.args;
    for (const char* key : keys) {
        auto it = args.find(key);
        if (it != args.end() && it->is_string() &&
            !in_scope(ctx.conn, ctx.caller(), it->get<std::string>()))
            *it = "";
    }
}

RuleStop blank_out_of_scope_customer(BridgeCtx& ctx) {
    // Under "all" no lookup is made, so an unknown id reaches the row as it was sent.
    if (customer_scope(ctx.caller()) != CustomerScope::all)
        blank_out_of_scope(ctx, std::array{"id", "customer_id", "customerId"}, &customer_in_scope);
    return std::nullopt;
}

RuleStop blank_out_of_scope_appointment(BridgeCtx& ctx) {
    if (appointment_scope(ctx.caller()) != RecordScope::all)
        blank_out_of_scope(ctx, std::array{"id"}, &appointment_in_scope);
    return std::nullopt;
}

RuleStop blank_out_of_scope_order(BridgeCtx& ctx) {
    if (order_scope(ctx.caller()) != RecordScope::all)
        blank_out_of_scope(ctx, std::array{"id", "orderId", "order_id"}, &order_in_scope);
    return std::nullopt;
}

// An account reaches its own employee with the session alone, another employee only with the
// key. The row reads the checked, trimmed id from the Caller, never the request's.
template <const char* Key>
RuleStop own_employee_or(BridgeCtx& ctx) {
    dispatch::Caller& c = ctx.call.caller;
    auto id = check_employee_scope(ctx.args(), c.employee_id, c.keys, Key);
    if (!id) return ApiResult<Json>(std::unexpected(id.error()));
    // Set only once the check has passed; a failed check has already returned its error as the
    // row's answer.
    c.checked_employee_id = std::move(*id);
    return std::nullopt;
}
// Named arrays because a string literal cannot be a template argument; a pointer to a static array
// can.
constexpr char kAttendanceKey[] = "employee.manage_attendance";
constexpr char kSalaryKey[] = "employee.view_salary";

// A stock movement's reference names the order it came from: a caller that sees only its own
// orders gets no order ids of others' to try.
void hide_order_references(BridgeCtx& ctx, Json& value) {
    // No order is looked up here, so under "own" the references to the caller's own orders are
    // nulled too.
    if (order_scope(ctx.caller()) == RecordScope::all) return;
    // The movements may come as a bare array or under "data" in a page object; a value of another
    // shape is left as it is.
    Json* list = &value;
    if (value.is_object())
        if (auto it = value.find("data"); it != value.end()) list = &*it;
    if (!list->is_array()) return;
    for (auto& e : *list)
        if (e.is_object())
            if (auto it = e.find("reference_id"); it != e.end()) *it = nullptr;
}

// Keeps the order of the elements that pass. The test sees an element before it is moved, and a
// value that is not an array passes through unfiltered.
template <class Keep>
void keep_elements(Json& value, Keep keep) {
    if (!value.is_array()) return;
    Json kept = Json::array();
    for (auto& e : value)
        if (keep(e)) kept.push_back(std::move(e));
    value = std::move(kept);
}

std::string text_member(const Json& e, const char* key) {
    // A non-object gets the end iterator, so it reads as empty text, like a missing or non-text
    // member.
    auto it = e.is_object() ? e.find(key) : e.end();
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void keep_customers_in_scope(BridgeCtx& ctx, Json& value) {
    const auto& c = ctx.caller();
    switch (customer_scope(c)) {
        case CustomerScope::all:
            return;
        case CustomerScope::none:
            keep_elements(value, [](const Json&) { return false; });
            return;
        case CustomerScope::served:
            break;
    }
    // The served ids are fetched once for the whole list, not once per element. Without an
    // employee, or when that query fails, the set stays empty and so does the resulting list.
    std::set<std::string> served;
    if (c.employee_id)
        if (auto ids = commands::customer::served_customer_ids(ctx.conn, *c.employee_id))
            served.insert(std::make_move_iterator(ids->begin()),
                          std::make_move_iterator(ids->end()));
    keep_elements(value, [&](const Json& e) { return served.count(text_member(e, "id")) > 0; });
}

void keep_appointments_in_scope(BridgeCtx& ctx, Json& value) {
    const auto& c = ctx.caller();
    if (appointment_scope(c) == RecordScope::all) return;
    // An appointment with details keeps the appointment nested.
    keep_elements(value, [&](const Json& e) {
        // The const lookup by key needs the key to exist, hence the contains test first.
        const Json* a = e.is_object() && e.contains("appointment") ? &e["appointment"] : &e;
        // A caller without an employee keeps nothing; otherwise an appointment without a
        // technician would need comparing with no id.
        return c.employee_id && text_member(*a, "technician_id") == *c.employee_id;
    });
}

// Each entry fills either the before or the after slot and leaves the other null, so whoever runs
// a rule must test for null. Names must stay unique, as the lookup takes the first match.
constexpr std::array kRules{
    ScopeRule{"customer", &blank_out_of_scope_customer, nullptr},
    ScopeRule{"customer_list", nullptr, &keep_customers_in_scope},
    ScopeRule{"appointment", &blank_out_of_scope_appointment, nullptr},
    ScopeRule{"appointment_list", nullptr, &keep_appointments_in_scope},
    ScopeRule{"appointment_write", &appointment::scoped_write, nullptr},
    ScopeRule{"order", &blank_out_of_scope_order, nullptr},
    ScopeRule{"order_signature", &order::scoped_signature, nullptr},
    ScopeRule{"catalogue_prices", &order::check_prices, nullptr},
    ScopeRule{"order_technicians", &order::check_technicians, nullptr},
    ScopeRule{"stock_records", nullptr, &hide_order_references},
    ScopeRule{"stock_operator", &inventory::operator_from_session, nullptr},
    ScopeRule{"consumables_list", &inventory::check_consumables, nullptr},
    ScopeRule{"customer_photo", &customer::check_photo, nullptr},
    ScopeRule{"masked_phone", &customer::keep_masked_phone, nullptr},
    ScopeRule{"own_employee_attendance", &own_employee_or<kAttendanceKey>, nullptr, true},
    ScopeRule{"own_employee_salary", &own_employee_or<kSalaryKey>, nullptr, true},
    // The members shown by key (fields.hpp) run where the scopes do, on the row's value.
    ScopeRule{"employee_fields", nullptr, &employee_fields_rule},
    ScopeRule{"cost_fields", nullptr, &cost_fields_rule},
    ScopeRule{"revenue_fields", nullptr, &revenue_fields_rule},
    ScopeRule{"performance_fields", nullptr, &performance_fields_rule},
    ScopeRule{"order_fields", nullptr, &order_fields_rule},
};

}  // namespace

CustomerScope customer_scope(const dispatch::Caller& c) {
    std::string v = scope_value(c, "customer_scope");
    if (v == "all") return CustomerScope::all;
    if (v == "none") return CustomerScope::none;
    return CustomerScope::served;
}

RecordScope appointment_scope(const dispatch::Caller& c) {
    return record_scope(c, "appointment_scope");
}

RecordScope order_scope(const dispatch::Caller& c) {
    return record_scope(c, "order_scope");
}

// "All" is the default-constructed filter, so this relies on the family type's defaults meaning no
// limit. "Served" without an employee becomes none, so no filter goes out with a missing
// technician.
commands::customer::CustomerScope customer_scope_of(const dispatch::Caller& c) {
    using Kind = commands::customer::CustomerScope::Kind;
    switch (customer_scope(c)) {
        case CustomerScope::all:
            return {};
        case CustomerScope::none:
            return {.kind = Kind::none};
        case CustomerScope::served:
            break;
    }
    if (!c.employee_id) return {.kind = Kind::none};
    return {.kind = Kind::served, .technician_id = *c.employee_id};
}

commands::appointment::AppointmentScope appointment_scope_of(const dispatch::Caller& c) {
    if (appointment_scope(c) == RecordScope::all) return {};
    // A missing employee is passed on as an empty optional with all false, never widened to every
    // appointment.
    return {.all = false, .technician_id = c.employee_id};
}

commands::order::OrderScope order_scope_of(const dispatch::Caller& c) {
    if (order_scope(c) == RecordScope::all) return {};
    commands::order::OrderScope scope{.all = false};
    // Either id may be absent: with employee "e7" and no account the creators are just "e7"; with
    // neither the list is empty while all stays false.
    for (const auto& id : {c.employee_id, c.account_id})
        if (id) scope.creators.push_back(*id);
    return scope;
}

// A scope of "all" still asks for the row: an unknown id is in nobody's scope.
bool customer_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    return commands::customer::customer_visible(conn, customer_scope_of(c), id);
}

bool appointment_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    // Uses the same filter object that the lists get, so a change to the scope's meaning reaches
    // both.
    return commands::appointment::appointment_visible(conn, appointment_scope_of(c), id);
}

bool order_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id) {
    return commands::order::order_visible(conn, order_scope_of(c), id);
}

// The result points into the static table, so it stays valid and is not the caller's to free; an
// unknown name gives null.
const ScopeRule* find_scope_rule(std::string_view name) {
    for (const auto& r : kRules)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace pos::lan::bridge
