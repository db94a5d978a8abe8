// Employee records and the staff list with its month-to-date figures.
#include <fmt/format.h>

#include <cmath>

#include "commands/auth/session.hpp"
#include "commands/employee/employee.hpp"
#include "commands/employee/rows.hpp"
#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/session_ends.hpp"
#include "db/insert_record.hpp"
#include "db/partial_update.hpp"
#include "db/store.hpp"

namespace pos::commands::employee {

namespace {

Result<Employee> read_employee(db::Connection& conn, const std::string& id) {
    return conn.query_row("SELECT * FROM employees WHERE id = ?1", {id},
                          [](const db::Row& r) { return map_employee_row(r, false); });
}

// The employee and the sessions of its accounts in one unit; the LAN service closes those
// sessions' sockets once it is committed.
template <class Change>
Result<std::int64_t> with_sessions_ended(db::Connection& conn, const std::string& id,
                                         Change change) {
    auto tx = POS_TRY(db::Transaction::immediate(conn));
    auto changed = POS_TRY(change());
    auto ended = POS_TRY(auth::end_employee_sessions(conn, id));
    POS_TRY(tx.commit());
    for (const auto& e : ended) post_sessions_ended(e);
    return changed;
}

}  // namespace

Result<std::vector<Employee>> get_employees(std::optional<std::string> role,
                                            std::optional<std::string> status) {
    auto conn = POS_TRY(db::get_connection());
    std::vector<std::string> conditions;
    db::Params params;
    if (role && !role->empty()) {
        params.emplace_back(*role);
        conditions.push_back(fmt::format("e.role = ?{}", params.size()));
    }
    if (status && !status->empty()) {
        params.emplace_back(*status);
        conditions.push_back(fmt::format("e.status = ?{}", params.size()));
    }
    params.emplace_back(now_local().format("%Y-%m-01 00:00:00"));
    const std::size_t month_start = params.size();
    std::string where;
    for (const auto& c : conditions) where += (where.empty() ? "WHERE " : " AND ") + c;
    // Every service line of the month's completed orders counts, whether it earned commission
    // or not: revenue and orders served do not depend on the rate.
    const std::string sql = fmt::format(
        "SELECT e.*, COALESCE(s.rev, 0) as monthly_revenue, COALESCE(s.cnt, 0) as monthly_orders, "
        "COALESCE(s.comm, 0) as monthly_commission FROM employees e "
        "LEFT JOIN (SELECT oi.technician_id, SUM(oi.subtotal) as rev, "
        "COUNT(DISTINCT oi.order_id) as cnt, SUM(oi.commission_amount) as comm "
        "FROM order_items oi JOIN orders o ON oi.order_id = o.id "
        "WHERE o.status = 'completed' AND oi.type = 'service' AND oi.created_at >= ?{} "
        "GROUP BY oi.technician_id) s ON s.technician_id = e.id "
        "{} ORDER BY e.created_at DESC",
        month_start, where);
    auto st = POS_TRY_CTX(conn.prepare(sql), "Failed to prepare query: ");
    POS_TRY_CTX(st.bind(params), "Failed to query employees: ");
    return POS_TRY_CTX(st.collect([](const db::Row& r) { return map_employee_row(r, true); }),
                       "Failed to collect employees: ");
}

namespace {

// An employee's texts and figures; the rate is a share of the sale (0.15 for 15 %). A new
// employee needs a name; an update with an empty one keeps the stored name.
Status check_employee(const EmployeeData& d, bool creating) {
    POS_TRY(bounds::check_record(
        d, {{"skills", bounds::kLongTextMax}, {"certifications", bounds::kLongTextMax}}));
    const double rate = d.commission_rate.value_or(0);
    return check_bounds({
        {(!creating && d.name.empty()) || bounds::name(d.name), "姓名无效"},
        {bounds::money(d.base_salary), "基本工资无效"},
        {std::isfinite(rate) && rate >= 0 && rate <= 1, "提成比例无效"},
        {bounds::phone(d.phone), bounds::kPhoneRefusal},
    });
}

}  // namespace

Result<Employee> create_employee(EmployeeData data) {
    POS_TRY(check_employee(data, true));
    auto conn = POS_TRY(db::get_connection());
    const std::string id = new_uuid();
    const std::string stamp = now_text();
    // The insert and its read-back are one unit: an error means nothing was written.
    auto tx = POS_TRY_CTX(db::Transaction::immediate(conn), "Failed to create employee: ");
    POS_TRY_CTX(db::insert_record(conn, "employees", data,
                                  {{"id", id}, {"created_at", stamp}, {"updated_at", stamp}},
                                  {.renamed = EmployeeData::columns}),
                "Failed to create employee: ");
    auto created = POS_TRY_CTX(read_employee(conn, id), "Failed to fetch created employee: ");
    POS_TRY_CTX(tx.commit(), "Failed to create employee: ");
    return created;
}

Result<Employee> update_employee(std::string id, EmployeeData data) {
    POS_TRY(check_employee(data, false));
    auto conn = POS_TRY(db::get_connection());
    // An empty name keeps the stored one.
    static constexpr std::array<std::string_view, 1> kByHand{"name"};
    db::PartialUpdate sets;
    sets.set("updated_at", now_text());
    if (!data.name.empty()) sets.set("name", data.name);
    sets.given(data, {.apart = kByHand, .renamed = EmployeeData::columns});
    // An employee who is no longer active keeps no session open anywhere.
    if (data.status && *data.status != "active" && *data.status != "on_leave") {
        POS_TRY_CTX(
            with_sessions_ended(conn, id, [&] { return sets.run_by_id(conn, "employees", id); }),
            "Failed to update employee: ");
    } else {
        POS_TRY_CTX(sets.run_by_id(conn, "employees", id), "Failed to update employee: ");
    }
    return POS_TRY_CTX(read_employee(conn, id), "Failed to fetch updated employee: ");
}

Result<std::int64_t> deactivate_employee(db::Connection& conn, const std::string& id) {
    // Local time, like every other stamp of the store.
    return with_sessions_ended(conn, id, [&] {
        return conn.execute(
            "UPDATE employees SET status = 'inactive', updated_at = ?2 WHERE id = ?1",
            {id, now_text()});
    });
}

Result<Json> delete_employee(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    auto changed = deactivate_employee(conn, id);
    if (!changed) return fail("操作失败: " + changed.error());
    if (*changed == 0) return fail("员工不存在");
    return Json{{"success", true}};
}

}  // namespace pos::commands::employee
