/*
 * Reads an employee in two steps: the field-list reader first, then the month figures, whose
 * columns a plain employees row does not have.
 */
#include "commands/employee/rows.hpp"

#include <fmt/format.h>

namespace pos::commands::employee {

Result<Employee> map_employee_row(const db::Row& r, bool with_figures) {
    auto e = POS_TRY(db::read_row<Employee>(r));
    if (with_figures) {
        e.monthly_revenue = POS_TRY(r.real("monthly_revenue"));
        e.monthly_orders = POS_TRY(r.i64("monthly_orders"));
        e.monthly_commission = POS_TRY(r.real("monthly_commission"));
    }
    return e;
}

}  // namespace pos::commands::employee
