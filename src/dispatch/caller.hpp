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
    // The employee a LAN row acts on, once the bridge's employee rule has checked it against
    // the caller's own employee and keys; rows read it with .lan_checked(...), never the
    // request's id.
    std::optional<std::string> checked_employee_id{};
    // The operator of a LAN stock movement, once the bridge's rule took it from the session
    // (the inner value is none when the account gives no name); read with .lan_checked(...).
    std::optional<std::optional<std::string>> checked_operator{};
    // A phone a device sent back that the bridge checked is the stored phone's mask, which
    // therefore stands for the stored phone; read with checked(...).
    std::optional<std::string> checked_masked_phone{};

    bool on_lan() const { return road == Road::lan; }
};

}  // namespace pos::dispatch
