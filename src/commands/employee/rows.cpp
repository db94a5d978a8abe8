#include "commands/employee/rows.hpp"

#include <limits>

#include <fmt/format.h>

namespace pos::commands::employee {

namespace {

// 0 is false; any other 32-bit integer is true, and so is anything that cannot be read as one
// (NULL, another type, a missing column).
bool read_can_book(const db::Row& r) {
    auto v = r.i64("can_book");
    if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
        *v > std::numeric_limits<std::int32_t>::max())
        return true;
    return *v != 0;
}

}  // namespace

Result<Employee> map_employee_row(const db::Row& r, bool with_figures) {
    Employee e;
    e.id = POS_TRY(r.text("id"));
    e.name = POS_TRY(r.text("name"));
    e.phone = POS_TRY(r.opt_text("phone"));
    e.gender = POS_TRY(r.opt_text("gender"));
    e.role = POS_TRY(r.text("role"));
    e.avatar = POS_TRY(r.text("avatar"));
    e.hire_date = POS_TRY(r.opt_text("hire_date"));
    e.base_salary = POS_TRY(r.real("base_salary"));
    e.commission_rate = POS_TRY(r.real("commission_rate"));
    e.skills = POS_TRY(r.text("skills"));
    e.certifications = POS_TRY(r.text("certifications"));
    e.status = POS_TRY(r.text("status"));
    e.notes = POS_TRY(r.text("notes"));
    e.can_book = read_can_book(r);
    e.created_at = POS_TRY(r.text("created_at"));
    e.updated_at = POS_TRY(r.text("updated_at"));
    if (with_figures) {
        e.monthly_revenue = POS_TRY(r.real("monthly_revenue"));
        e.monthly_orders = POS_TRY(r.i64("monthly_orders"));
        e.monthly_commission = POS_TRY(r.real("monthly_commission"));
    }
    return e;
}

Result<Attendance> map_attendance_row(const db::Row& r) {
    Attendance a;
    a.id = POS_TRY(r.text("id"));
    a.employee_id = POS_TRY(r.text("employee_id"));
    a.date = POS_TRY(r.text("date"));
    a.check_in_time = POS_TRY(r.opt_text("check_in_time"));
    a.check_out_time = POS_TRY(r.opt_text("check_out_time"));
    a.status = POS_TRY(r.text("status"));
    a.work_hours = POS_TRY(r.real("work_hours"));
    a.notes = POS_TRY(r.text("notes"));
    a.created_at = POS_TRY(r.text("created_at"));
    a.employee_name = POS_TRY(r.opt_text("employee_name"));
    return a;
}

Result<Payroll> map_payroll_row(const db::Row& r) {
    Payroll p;
    p.id = POS_TRY(r.text("id"));
    p.employee_id = POS_TRY(r.text("employee_id"));
    p.employee_name = POS_TRY(r.opt_text("employee_name"));
    p.month = POS_TRY(r.text("month"));
    p.base_salary = POS_TRY(r.real("base_salary"));
    p.commission_amount = POS_TRY(r.real("commission_amount"));
    p.bonus = POS_TRY(r.real("bonus"));
    p.deduction = POS_TRY(r.real("deduction"));
    p.total_amount = POS_TRY(r.real("total_amount"));
    p.status = POS_TRY(r.text("status"));
    p.notes = POS_TRY(r.text("notes"));
    p.created_at = POS_TRY(r.text("created_at"));
    p.updated_at = POS_TRY(r.text("updated_at"));
    return p;
}

}  // namespace pos::commands::employee
