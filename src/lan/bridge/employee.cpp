// The staff rows on the bridge: the employee scope of one employee's attendance and
// commissions, and the soft delete with its own answers.
#include "commands/employee/employee.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/bridge/permissions.hpp"

namespace pos::lan::bridge::employee {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// An account reaches its own employee with the session alone, another employee only with the
// key. The row then reads the checked, trimmed id.
BridgeBefore scoped_to(std::string_view key) {
    return [key](BridgeCtx& ctx) -> std::optional<ApiResult<Json>> {
        auto id =
            check_employee_scope(ctx.args(), ctx.caller().employee_id, ctx.caller().keys, key);
        if (!id) return std::unexpected(id.error());
        (*ctx.call.args)["employee_id"] = *id;
        return std::nullopt;
    };
}

ApiResult<Json> delete_employee(BridgeCtx& ctx) {
    std::string id = arg_string(member(ctx.args(), "id")).value_or("");
    auto changed = commands::employee::deactivate_employee(ctx.conn, id);
    if (!changed) return Json{{"success", false}, {"error", changed.error()}};
    if (*changed == 0) return Json{{"success", false}, {"error", "employee not found"}};
    return Json{{"success", true}};
}

}  // namespace

void register_queries(Queries& q) {
    q.before("check_in", scoped_to("employee.manage_attendance"));
    q.before("check_out", scoped_to("employee.manage_attendance"));
    q.before("get_employee_attendance_history", scoped_to("employee.manage_attendance"));
    q.before("get_employee_commissions", scoped_to("employee.view_salary"));
    q.query("delete_employee", &delete_employee);
}

}  // namespace pos::lan::bridge::employee
