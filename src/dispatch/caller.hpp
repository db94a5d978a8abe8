// Who a command runs for. The desktop window is one trusted caller (the PC session's account,
// if anyone is logged in there); a device on the LAN is the account of its own session, with
// that account's effective permission keys and data scopes. Implementations that act for
// someone (operator, creator, data scope) take the Caller, never an id from the request.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pos::dispatch {

enum class Road { desktop, lan };

struct Caller {
    Road road = Road::desktop;
    // The session's account; none on the desktop, which acts as the PC session.
    std::optional<std::string> account_id;
    std::string account_type;
    std::optional<std::string> employee_id;
    // The account's effective permission keys and data scopes ("customer_scope" -> "all").
    std::vector<std::string> keys;
    std::map<std::string, std::string> scopes;
    // The device's address, "ip:port"; empty on the desktop.
    std::string peer;
    // What the LAN's access rules have checked for this request, written only by them (a row
    // names its rules with .rule(...)) and read by the rows with .lan_checked(...) or
    // checked(...), never from the request's own keys. Empty on the desktop.
    struct Checked {
        // The employee a row acts on, once an employee rule has held it to the caller's own
        // employee or keys.
        std::optional<std::string> employee_id{};
        // The operator of a stock movement, taken from the session (the inner value is none
        // when the account gives no name).
        std::optional<std::optional<std::string>> stock_operator{};
        // A phone sent back that is the stored phone's mask, which therefore stands for the
        // stored phone.
        std::optional<std::string> masked_phone{};
        // Set for a caller who may not adjust a customer's balance or points, once the rule
        // has found that the figures sent are the stored ones: they then stand for the stored
        // figures, which the write keeps (a checkout's debit meanwhile is not undone).
        std::optional<bool> holdings_kept{};
        // The ids the data-scope rules found outside the caller's scope (or unknown): a row's
        // text argument holding one reads as empty, so the row answers as for an unknown
        // record.
        std::vector<std::string> out_of_scope_ids{};

        bool out_of_scope(const std::string& id) const {
            for (const auto& o : out_of_scope_ids)
                if (o == id) return true;
            return false;
        }
    };
    Checked checked{};

    bool on_lan() const { return road == Road::lan; }
};

}  // namespace pos::dispatch
