// The commission rates of the services and one employee's commission figures, through the
// staff family's commands. The keys are those the bridge asks for the same commands; an
// employee's own figures need none.
#include "commands/employee/employee.hpp"
#include "lan/access/employee_rule.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

namespace employee = commands::employee;

HttpReply handle_get_commission_rates(RouteCtx&) {
    auto rates = POS_TRY_API(api_status(employee::get_service_commission_rates(std::nullopt), 500));
    Json j;
    j["success"] = true;
    j["rates"] = Json(OJson(rates));
    return json_reply(j);
}

HttpReply handle_set_commission_rate(RouteCtx& ctx) {
    auto b = body_record<SetCommissionRateRequest>(*ctx.body);
    POS_TRY_API(api_status(
        employee::set_service_commission_rate(b.service_id, b.employee_id, b.commission_rate),
        500));
    Json j;
    j["success"] = true;
    return json_reply(j);
}

HttpReply handle_employee_commissions(RouteCtx& ctx) {
    // The bridge's own rule for one employee's data: the caller's own employee, else the
    // salary key.
    auto id = POS_TRY_API(access::check_employee_scope(
        Json{{"employee_id", ctx.req.params.at("employee_id")}}, ctx.caller.employee_id,
        ctx.caller.keys, "employee.view_salary"));
    auto figures = POS_TRY_API(
        api_status(employee::get_employee_commissions(id, std::nullopt, std::nullopt), 500));
    return json_reply(OJson(figures));
}

}  // namespace pos::lan
