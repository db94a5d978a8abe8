// Row readers of the staff family beside db::read_row (records by their field lists). Columns
// are read by name; the first failing read is the row's error, with the database layer's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/employee/records.hpp"
#include "db/read_row.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::employee {

// An employees row; the three month figures are read only when `with_figures`, from the
// list's own columns.
Result<Employee> map_employee_row(const db::Row& r, bool with_figures);

// The commission of one technician's service lines with a commission, of completed orders,
// created within the bounds given (both included, compared as text); 0 when the sum fails.
double technician_commission(db::Connection& conn, const std::string& employee_id,
                             const std::optional<std::string>& from,
                             const std::optional<std::string>& to);

inline constexpr std::string_view kAttendanceSelect =
    "SELECT a.*, e.name as employee_name FROM attendance a "
    "LEFT JOIN employees e ON a.employee_id = e.id";
inline constexpr std::string_view kPayrollSelect =
    "SELECT p.*, e.name as employee_name FROM payrolls p "
    "LEFT JOIN employees e ON p.employee_id = e.id";

}  // namespace pos::commands::employee
