// What happened on the store PC in the last 24 hours, for a device to follow, and the
// device's acknowledgement, which is only one more log entry: nothing is marked, so the
// pending list depends on the time window alone.
#include "commands/auth/operation_log.hpp"
#include "core/clock.hpp"
#include "lan/records.hpp"
#include "lan/routes.hpp"

namespace pos::lan {

HttpReply handle_sync_pending(RouteCtx& ctx) {
    // The window is one day back from the program's clock, compared as text.
    static const db::RowShape shape = db::RowShape::of<SyncRecord>();
    auto st = ctx.db().prepare("SELECT " + shape.select_list() +
                               " FROM operation_logs WHERE created_at >= datetime(?1, '-1 day') "
                               "ORDER BY created_at DESC LIMIT 100");
    if (!st || !st->bind({now_text()})) return error_reply({500, "同步查询失败"});
    auto records = st->collect_skip([](const db::Row& r) { return shape.json(r); });
    SyncPendingResponse reply;
    reply.pending_count = static_cast<std::int64_t>(records.size());
    reply.records = std::move(records);
    return json_reply(OJson(reply));
}

HttpReply handle_sync_confirm(RouteCtx& ctx) {
    // The entries are not looked at: duplicates and unknown ids count too.
    auto n = static_cast<std::int64_t>(body_record<SyncConfirmRequest>(*ctx.body).ids.size());
    // An acknowledgement that was not recorded is no success. The entry names no operator, as
    // the pending list it answers names none.
    POS_TRY_API(
        api_or(commands::auth::append_operation_log(
                   ctx.db(), {.action_type = "sync_confirm",
                              .module = "api",
                              .description = "sync confirmed: " + std::to_string(n) + " records"}),
               {500, "同步确认失败"}));
    SyncConfirmResponse reply;
    reply.confirmed_count = n;
    reply.message = "confirmed " + std::to_string(n) + " sync records";
    return json_reply(OJson(reply));
}

}  // namespace pos::lan
