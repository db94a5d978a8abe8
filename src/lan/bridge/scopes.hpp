// The data scopes of a device's reads: which customers, appointments and orders the session's
// account may see, as the scopes of the families' lists (which hold their SQL) for the bridge's
// own queries and the LAN routes, and as the named rules that a row's .scope(name) applies around
// its run.
//
// An account's scopes come with its Caller ("customer_scope" -> "all"); an empty or unknown
// value counts as the default ("served" for customers, "own" for the others).
// - customer_scope: "all" every customer; "served" those with an appointment or an order line
//   whose technician is the session's employee (none without an employee); "none" no customer.
// - appointment_scope "own": the appointments whose technician is the session's employee.
// - order_scope "own": the orders created by the session's employee id or account id.
#pragma once

#include <string>
#include <string_view>

#include "commands/appointment/list.hpp"
#include "commands/customer/list.hpp"
#include "commands/order/list.hpp"
#include "core/json.hpp"
#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"

namespace pos::lan::bridge {

struct BridgeCtx;

enum class CustomerScope { all, served, none };
enum class RecordScope { all, own };

CustomerScope customer_scope(const dispatch::Caller& c);
RecordScope appointment_scope(const dispatch::Caller& c);
RecordScope order_scope(const dispatch::Caller& c);

// The scopes as the families' lists take them.
commands::customer::CustomerScope customer_scope_of(const dispatch::Caller& c);
commands::appointment::AppointmentScope appointment_scope_of(const dispatch::Caller& c);
commands::order::OrderScope order_scope_of(const dispatch::Caller& c);

// Whether one customer, appointment or order is in the caller's scope (false when unreadable
// or unknown).
bool customer_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);
bool appointment_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);
bool order_in_scope(db::Connection& conn, const dispatch::Caller& c, const std::string& id);

// A rule a row names with .scope(name): before the row runs (an out-of-scope record's id is
// blanked, so the implementation answers as for an unknown one), and on its value (a list
// keeps its in-scope elements).
//   "customer"          one customer by "id", "customer_id" or "customerId"
//   "customer_list"     a list of customers, by their "id"
//   "appointment"       one appointment by "id"
//   "appointment_list"  a list of appointments, by their "technician_id" (of the nested
//                       "appointment" for appointments with details)
//   "order"             one order by "id", "orderId" or "order_id"
//   "stock_records"     a page of stock movements: "reference_id" null under order scope "own"
// and the field rules of fields.hpp, which shape members by key.
struct ScopeRule {
    std::string_view name;
    void (*before)(BridgeCtx& ctx) = nullptr;
    void (*after)(BridgeCtx& ctx, Json& value) = nullptr;
};
const ScopeRule* find_scope_rule(std::string_view name);

}  // namespace pos::lan::bridge
