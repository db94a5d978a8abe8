// The employee rule: one employee's attendance and pay are the employee's own, or need a key.
// A row open to every session that acts on an employee names one of the two rules below
// (the bridge's start-up check refuses it otherwise); the LAN routes of the same data call
// check_employee_scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "lan/access/rules.hpp"
#include "lan/http_types.hpp"

namespace pos::lan::access {

// The employee of one employee's attendance and commission data: the trimmed "employee_id"
// (else "employeeId"), or 400 "缺少员工ID"; another employee's id needs key, else 403
// "没有权限访问该员工数据".
ApiResult<std::string> check_employee_scope(const Json& args,
                                            const std::optional<std::string>& own_employee,
                                            const std::vector<std::string>& keys,
                                            std::string_view key);

// The rules "own_employee_attendance" (employee.manage_attendance for another employee) and
// "own_employee_salary" (employee.view_salary): the checked id goes to checked.employee_id.
RuleStop own_employee_attendance(BridgeCtx& ctx);
RuleStop own_employee_salary(BridgeCtx& ctx);

}  // namespace pos::lan::access
