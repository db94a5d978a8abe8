// The members of a reply that a device sees only with their key: pay (employee.view_salary),
// cost (inventory.view_cost), takings (dashboard.view_revenue) and staff phones (employee.edit).
// A member withheld answers null; a withheld staff phone is masked like a customer's. Each
// reply is shaped once, where it is built: the bridge's rows name the rules below with
// .rule(name), the bridge's own queries and the phone routes call the shaping functions.
//
//   "employee_fields"  employee records (get_employees and the staff writes)
//   "cost_fields"      product records
//   "revenue_fields"   the dashboard's figures
//   "performance_fields"  the staff performance list (its commission figures are pay)
//   "order_fields"     an order with its lines (each line's commission is its technician's pay)
#pragma once

#include <optional>
#include <string>

#include "core/json.hpp"
#include "dispatch/caller.hpp"

namespace pos::lan::access {

struct BridgeCtx;

// What one caller may see, from its keys.
struct FieldView {
    bool salary = false;         // employee.view_salary: every pay figure
    bool cost = false;           // inventory.view_cost: cost prices
    bool revenue = false;        // dashboard.view_revenue: takings and amounts
    bool staff_phones = false;   // employee.edit: staff phones in full
    bool staff_details = false;  // employee.view: more of a colleague than the booking form needs
    std::optional<std::string> own_employee;

    static FieldView of(const dispatch::Caller& c);
};

// One employee object, or a list of them: pay members null unless the view has the salary key
// or the record is the caller's own; the phone masked unless the caller may edit staff or it is
// its own; without employee.view only the booking form's members stay.
void shape_employees(Json& value, const FieldView& view);
// Products: cost_price null without the cost key.
void shape_costs(Json& value, const FieldView& view);
// Dashboard figures (the stats, the summaries of the day, the phone's figures): takings
// and amounts null without the revenue key; counts stay.
void shape_revenue(Json& value, const FieldView& view);
// The staff performance list: each line's commission null unless the salary key or its own.
void shape_performance(Json& value, const FieldView& view);

// An order with its lines ("items"): each line's commission_rate and commission_amount null
// unless the salary key or the line's technician is the caller's own employee.
void shape_order_lines(Json& value, const FieldView& view);

// The rules rows name with .rule(name) (nothing runs before the row).
void employee_fields_rule(BridgeCtx& ctx, Json& value);
void cost_fields_rule(BridgeCtx& ctx, Json& value);
void revenue_fields_rule(BridgeCtx& ctx, Json& value);
void performance_fields_rule(BridgeCtx& ctx, Json& value);
void order_fields_rule(BridgeCtx& ctx, Json& value);

}  // namespace pos::lan::access
