#include "lan/access/employee_rule.hpp"

#include "core/text.hpp"
#include "lan/auth.hpp"

namespace pos::lan::access {

namespace {

// An account reaches its own employee with the session alone, another employee only with the
// key. The row reads the checked, trimmed id from the checked values, never the request's.
RuleStop own_employee_or(BridgeCtx& ctx, std::string_view key) {
    const dispatch::Caller& c = ctx.caller();
    auto id = check_employee_scope(ctx.args(), c.employee_id, c.keys, key);
    if (!id) return ApiResult<Json>(std::unexpected(id.error()));
    ctx.checked.employee_id = std::move(*id);
    return std::nullopt;
}

}  // namespace

ApiResult<std::string> check_employee_scope(const Json& args,
                                            const std::optional<std::string>& own_employee,
                                            const std::vector<std::string>& keys,
                                            std::string_view key) {
    const Json* found = dispatch::lan_read::member(args, "employee_id");
    if (!found) found = dispatch::lan_read::member(args, "employeeId");
    if (!found || !found->is_string()) return api_fail(400, "缺少员工ID");
    std::string id = trim_unicode(found->get<std::string>());
    if (id.empty()) return api_fail(400, "缺少员工ID");
    if (own_employee && *own_employee == id) return id;
    if (!has_permission(keys, key)) return api_fail(403, "没有权限访问该员工数据");
    return id;
}

RuleStop own_employee_attendance(BridgeCtx& ctx) {
    return own_employee_or(ctx, "employee.manage_attendance");
}

RuleStop own_employee_salary(BridgeCtx& ctx) {
    return own_employee_or(ctx, "employee.view_salary");
}

}  // namespace pos::lan::access
