// The bridge's own appointment page: newest first, paged, held to the caller's appointment
// scope, and for one day ("date") the same half-open range as the desktop's list.
#include "commands/appointment/list.hpp"
#include "lan/access/rules.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/records.hpp"

namespace pos::lan::bridge::appointment {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

ApiResult<Json> get_appointments(BridgeCtx& ctx) {
    PageArgs page = read_page_args(ctx.args());
    commands::appointment::AppointmentFilter filter{
        .scope = appointment_scope(ctx.caller()),
        .newest_first = true,
        .limit = {.per_page = page.per_page, .offset = page.offset()}};
    if (auto date = arg_string(member(ctx.args(), "date")); date && !date->empty())
        filter.day = std::move(*date);
    static const db::RowShape shape = db::RowShape::of<AppointmentEntry>();
    auto st = commands::appointment::select_appointments(
        ctx.conn,
        "SELECT " + shape.select_list() +
            " FROM appointments a LEFT JOIN customers c ON a.customer_id = c.id "
            "LEFT JOIN employees e ON a.technician_id = e.id",
        filter);
    if (!st) return std::unexpected(query_failed());
    Json data = Json::array();
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        if (auto row = shape.json(st->row())) data.push_back(std::move(*row));
    }
    return Json{{"data", std::move(data)}};
}

Json write_refused(std::string_view error) {
    return Json{{"success", false}, {"error", error}};
}

}  // namespace

// The key scoped_write checks.
constexpr std::string_view kWriteKeys[] = {"id"};

// A write of one appointment keeps to the caller's appointment scope: one outside it is as
// unknown as a missing one, and under scope "own" the appointment cannot be handed to another
// technician.
RuleStop scoped_write(BridgeCtx& ctx) {
    const dispatch::Caller& c = ctx.caller();
    if (appointment_scope(c).all) return std::nullopt;
    std::string id = arg_string(member(ctx.args(), kWriteKeys[0])).value_or("");
    if (!appointment_in_scope(ctx.conn, c, id)) return write_refused("预约不存在");
    if (ctx.call.name == "update_appointment")
        if (auto tech = arg_string(member(ctx.args(), "technician_id"));
            tech && tech != c.employee_id)
            return write_refused("只能安排给自己的预约");
    return std::nullopt;
}

// Under scope "own" a new booking is the caller's own: another technician's is refused.
RuleStop scoped_create(BridgeCtx& ctx) {
    const dispatch::Caller& c = ctx.caller();
    if (appointment_scope(c).all) return std::nullopt;
    const Json* data = member(ctx.args(), "data");
    auto tech = data ? arg_string(member(*data, "technician_id")) : std::nullopt;
    if (tech && !tech->empty() && tech != c.employee_id)
        return row_refusal(ctx, "只能安排给自己的预约");
    return std::nullopt;
}

// The booking scoped_create lets through is, under "own", the caller's own: its answer's id is
// in scope.
constexpr std::string_view kCreatedIds[] = {"id"};

void register_queries(Queries& q) {
    q.query("get_appointments", &get_appointments);
    q.rule({"appointment_write", &scoped_write, nullptr, false, Scoped::appointments, kWriteKeys});
    q.rule({"appointment_create",
            &scoped_create,
            nullptr,
            false,
            Scoped::appointments,
            {},
            kCreatedIds});
}

}  // namespace pos::lan::bridge::appointment
