// The staff rows on the bridge: the soft delete with its own answers. One employee's attendance
// and commissions keep to the employee rule (src/lan/access/employee_rule.hpp).
#include "commands/employee/employee.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::employee {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

ApiResult<Json> delete_employee(BridgeCtx& ctx) {
    std::string id = arg_string(member(ctx.args(), "id")).value_or("");
    auto changed = commands::employee::deactivate_employee(ctx.conn, id);
    if (!changed) return Json{{"success", false}, {"error", changed.error()}};
    if (*changed == 0) return Json{{"success", false}, {"error", "employee not found"}};
    return Json{{"success", true}};
}

}  // namespace

void register_queries(Queries& q) {
    q.query("delete_employee", &delete_employee);
}

}  // namespace pos::lan::bridge::employee
