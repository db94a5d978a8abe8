// The operation log: the audit trail that users see. Account actions and the LAN logins append
// through write_auth_operation_log; get_operation_logs reads it page by page. No row is ever
// changed or deleted. Every append answers its failure; a caller that may go on without its
// row says so with best_effort().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/paging.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "dispatch/caller.hpp"

namespace pos::commands::auth {

struct OperationLog {
    std::string id;
    std::string action_type;
    std::string module;
    std::string description;
    std::optional<std::string> operator_id;
    std::optional<std::string> operator_name;
    std::optional<std::string> target_id;
    std::optional<std::string> target_type;
    std::string extra_data;
    std::optional<std::string> ip_address;
    std::string created_at;

    static constexpr auto fields() {
        using R = OperationLog;
        return std::tuple{field("id", &R::id),
                          field("action_type", &R::action_type),
                          field("module", &R::module),
                          field("description", &R::description),
                          field("operator_id", &R::operator_id),
                          field("operator_name", &R::operator_name),
                          field("target_id", &R::target_id),
                          field("target_type", &R::target_type),
                          field("extra_data", &R::extra_data),
                          field("ip_address", &R::ip_address),
                          field("created_at", &R::created_at)};
    }
};

// Who performs an action, for the operator column of its log row. The desktop acts as the
// account of the PC session; the LAN bridge names the device session's account; some rows
// name nobody.
struct Actor {
    std::optional<std::string> account_id;  // empty: the PC session's account, if any
    bool nobody = false;
    static Actor pc_session() { return {}; }
    static Actor account(std::string id) { return {std::move(id)}; }
    static Actor none() { return {std::nullopt, true}; }
    // The caller's own account on the LAN, the PC session on the desktop.
    static Actor of(const dispatch::Caller& c) {
        return c.on_lan() && c.account_id ? account(*c.account_id) : pc_session();
    }
};

// The registry's argument spec actor(): the Actor of the call's Caller, for an entry whose
// implementation logs as that actor (found by the registry through its argument type).
struct ActorArg {
    using type = Actor;
};
inline ActorArg actor() {
    return {};
}
template <class Call>
Result<Actor> read_arg(const Call& call, const ActorArg&) {
    return Actor::of(call.caller);
}

// The operator id of an actor: the named account, else the account of the PC session (none
// when nobody, or an inactive account, is logged in on the PC).
std::optional<std::string> operator_of(db::Connection& c, const Actor& by);

// One row of the operation log, every column but its id and time.
struct LogEntry {
    std::string_view action_type;
    std::string_view module;
    std::string description;
    Actor by = Actor::none();
    std::optional<std::string> operator_name = std::nullopt;
    std::optional<std::string> target_id = std::nullopt;
    std::optional<std::string> target_type = std::nullopt;
    std::optional<std::string> extra_data = std::nullopt;  // "{}" when absent
    std::optional<std::string> ip_address = std::nullopt;
};

// Appends one row on the caller's connection (a new id, the local time now). Its failure is the
// caller's to answer: a row that records a change of money fails that change with it.
[[nodiscard]] Status append_operation_log(db::Connection& c, const LogEntry& e);

// A log row whose loss must not fail the action that logs (a login, a renamed role): the caller
// says so by handing the append's outcome here, which lets it go.
inline void best_effort(const Status& logged) {
    (void)logged;
}

// The accounts family's short form: the operator by id (none when absent).
[[nodiscard]] Status write_auth_operation_log(db::Connection& c, std::string_view action_type,
                                              std::string_view module, std::string_view description,
                                              std::optional<std::string> operator_id = std::nullopt,
                                              std::optional<std::string> target_id = std::nullopt,
                                              std::optional<std::string> extra_data = std::nullopt);

// Newest first, filtered by action type and by an inclusive "YYYY-MM-DD,YYYY-MM-DD" day range,
// cut into pages in the database.
Result<PaginatedResponse<OperationLog>> get_operation_logs(std::optional<std::int64_t> page,
                                                           std::optional<std::int64_t> per_page,
                                                           std::optional<std::string> action_type,
                                                           std::optional<std::string> date_range);

}  // namespace pos::commands::auth
