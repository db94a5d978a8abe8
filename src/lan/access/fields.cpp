/*
 * Blanks the members of a reply that its caller's keys do not open, editing the Json in place.
 * Each rule function turns the caller's keys into a FieldView and passes it with the value to a
 * shaping function, which nulls members by name. Records tied to the caller's own employee are
 * exempt where pay or staff details are concerned, but not for costs or takings. Values of another
 * shape than a shaping function expects pass through unchanged.
 */
#include "lan/access/fields.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/phone_mask.hpp"
#include "lan/access/rules.hpp"
#include "lan/auth.hpp"

namespace pos::lan::access {

namespace {

constexpr std::array<std::string_view, 4> kPayMembers{"base_salary", "commission_rate",
                                                      "monthly_commission", "monthly_revenue"};
// What the booking form shows of a technician.
constexpr std::array<std::string_view, 6> kBookingMembers{"id",     "name",     "role",
                                                          "status", "can_book", "avatar"};
// Takings and the amounts made of them (a service's average price, a level's spending).
constexpr std::array<std::string_view, 9> kRevenueMembers{
    "today_revenue", "month_revenue", "todayRevenue",   "monthRevenue", "totalRevenue",
    "revenue",       "avg_price",     "total_spending", "avg_spending"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Goes one level deep: a list's object elements or a single object reach f, while nulls, texts and
// lists inside a list are skipped. One shaping function can thus serve both a single record and a
// list.
template <class F>
void each_object(Json& value, F f) {
    if (value.is_array()) {
        for (auto& e : value)
            if (e.is_object()) f(e);
    } else if (value.is_object()) {
        f(value);
    }
}

// A missing id or one that is not a text counts as not own, so a record that cannot be matched is
// shaped like a colleague's.
bool is_own(const Json& obj, std::string_view id_member, const FieldView& view) {
    if (!view.own_employee) return false;
    auto it = obj.find(id_member);
    return it != obj.end() && it->is_string() && it->get<std::string>() == *view.own_employee;
}

// Walks the whole tree, because figures may sit at any depth. A listed name is nulled whole, even
// when it holds an object or list; other members are entered only when structured.
// {"stats":{"month_revenue":900,"orders":4}} becomes {"stats":{"month_revenue":null,"orders":4}}.
template <std::size_t N>
void null_members(Json& value, const std::array<std::string_view, N>& members) {
    if (value.is_array()) {
        for (auto& e : value) null_members(e, members);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [key, member] : value.items()) {
        if (listed(members, key))
            member = nullptr;
        else if (member.is_structured())
            null_members(member, members);
    }
}

}  // namespace

FieldView FieldView::of(const dispatch::Caller& c) {
    FieldView v;
    v.salary = has_permission(c.keys, "employee.view_salary");
    v.cost = has_permission(c.keys, "inventory.view_cost");
    v.revenue = has_permission(c.keys, "dashboard.view_revenue");
    v.staff_phones = has_permission(c.keys, "employee.edit");
    v.staff_details = has_permission(c.keys, "employee.view");
    // An empty employee id is dropped here; kept, it would make a record whose id is also empty
    // count as the caller's own.
    if (c.employee_id && !c.employee_id->empty()) v.own_employee = c.employee_id;
    return v;
}

void shape_employees(Json& value, const FieldView& view) {
    each_object(value, [&](Json& e) {
        if (is_own(e, "id", view)) return;
        // This branch overrides the keys tested below: a caller with employee.view_salary but not
        // employee.view still gets pay as null. It can return early because the booking list holds
        // neither pay members nor the phone.
        if (!view.staff_details) {
            for (auto& [key, member] : e.items())
                if (!listed(kBookingMembers, key)) member = nullptr;
            return;
        }
        if (!view.salary)
            for (auto m : kPayMembers)
                if (auto it = e.find(m); it != e.end()) *it = nullptr;
        // A phone that is already null or absent stays so; masking needs a text.
        if (!view.staff_phones)
            if (auto it = e.find("phone"); it != e.end() && it->is_string())
                *it = *mask_phone(it->get<std::string>(), false);
    });
}

void shape_costs(Json& value, const FieldView& view) {
    if (view.cost) return;
    each_object(value, [](Json& p) {
        if (auto it = p.find("cost_price"); it != p.end()) *it = nullptr;
    });
}

void shape_revenue(Json& value, const FieldView& view) {
    if (!view.revenue) null_members(value, kRevenueMembers);
}

void shape_performance(Json& value, const FieldView& view) {
    if (view.salary) return;
    each_object(value, [&](Json& line) {
        if (is_own(line, "technician_id", view)) return;
        if (auto it = line.find("commission"); it != line.end()) *it = nullptr;
    });
}

// Ownership is judged line by line, not for the order: when two technicians share an order, each
// sees the commission of their own lines only.
void shape_order_lines(Json& value, const FieldView& view) {
    if (view.salary || !value.is_object()) return;
    auto items = value.find("items");
    if (items == value.end()) return;
    each_object(*items, [&](Json& line) {
        if (is_own(line, "technician_id", view)) return;
        for (const char* m : {"commission_rate", "commission_amount"})
            if (auto it = line.find(m); it != line.end()) *it = nullptr;
    });
}

// The view is built anew from the caller for each reply, so nothing is kept between calls.
void employee_fields_rule(BridgeCtx& ctx, Json& value) {
    shape_employees(value, FieldView::of(ctx.caller()));
}

void cost_fields_rule(BridgeCtx& ctx, Json& value) {
    shape_costs(value, FieldView::of(ctx.caller()));
}

void revenue_fields_rule(BridgeCtx& ctx, Json& value) {
    shape_revenue(value, FieldView::of(ctx.caller()));
}

void performance_fields_rule(BridgeCtx& ctx, Json& value) {
    shape_performance(value, FieldView::of(ctx.caller()));
}

void order_fields_rule(BridgeCtx& ctx, Json& value) {
    shape_order_lines(value, FieldView::of(ctx.caller()));
}

}  // namespace pos::lan::access
