// An entry's outcome as an answer, and its face on the LAN bridge: the reply forms, the
// handler or own query in place of the implementation, and the rules and masks around it.
#pragma once

#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "dispatch/call.hpp"

namespace pos::dispatch {

template <class T>
Answer to_answer(Result<T>&& r) {
    if (!r) return fail(std::move(r).error());
    if constexpr (std::is_void_v<T>) {
        return OJson(nullptr);
    } else if constexpr (std::is_same_v<std::remove_cvref_t<T>, OJson>) {
        return std::move(*r);
    } else {
        return OJson(std::move(*r));
    }
}

// An entry's run: its answer, and whether the arguments failed to read (on the LAN always
// answered {"error": ...}, whatever the row's failure form).
struct Outcome {
    Answer answer;
    bool arguments_failed = false;
};

// ---- the LAN face ----

// The bridge's reply forms. On success: the value itself, {"success": true}, {"success": true,
// key: value}, {key: value}, or a shape of the row's own. On failure: {"error": m},
// {"success": false, "error": m}, {"success": false, "message": m}, or null.
struct LanReply {
    enum class Ok { value, unit, with_data, data_only, shaped };
    enum class Fail { err, fail, message, null };
    Ok on_ok = Ok::value;
    Fail on_fail = Fail::err;
    std::string_view key = "data";
    Json (*shape)(Json value) = nullptr;

    static const LanReply value;       // the value / {"error"}
    static const LanReply value_fail;  // the value / {"success": false, "error"}
    static const LanReply ok;          // {"success": true} / {"success": false, "error"}
    static const LanReply ok_err;      // {"success": true} / {"error"}

    static LanReply with_data(std::string_view key = "data", Fail f = Fail::fail) {
        return {Ok::with_data, f, key, nullptr};
    }
    static LanReply data_only(std::string_view key = "data", Fail f = Fail::err) {
        return {Ok::data_only, f, key, nullptr};
    }
    static LanReply shaped(Json (*s)(Json), Fail f = Fail::err) {
        return {Ok::shaped, f, "data", s};
    }
};
inline const LanReply LanReply::value{LanReply::Ok::value, LanReply::Fail::err};
inline const LanReply LanReply::value_fail{LanReply::Ok::value, LanReply::Fail::fail};
inline const LanReply LanReply::ok{LanReply::Ok::unit, LanReply::Fail::fail};
inline const LanReply LanReply::ok_err{LanReply::Ok::unit, LanReply::Fail::err};

// What the bridge sends: an HTTP status and a body with sorted keys.
struct LanResult {
    int status = 200;
    Json body;
};

using LanHandler = std::function<LanResult(const Call&)>;
// Adjusts a successful value (sorted keys) before it is wrapped in the reply form.
using LanAdjust = std::function<void(Json&)>;

struct LanFace {
    LanReply reply;
    LanHandler handler;                    // a handler in place of the implementation
    bool own_query = false;                // answered by the bridge's own query of the row's name
    bool slow = false;                     // waits long on the network: never on a database thread
    bool lan_only = false;                 // a name the desktop does not run
    std::vector<std::string_view> masked;  // members masked unless the caller may see them
    std::vector<std::string_view> rules;   // the access rules run around the row, by name
    // The records of a family that a row reads or answers but needs no data-scope rule for,
    // each with the reason (Row::unscoped).
    struct Unscoped {
        Scoped family;
        std::string_view why;
    };
    std::vector<Unscoped> unscoped;
    // The permission keys a device needs for the row, as the row says them (Row::key, any_key,
    // keys_by, session_only, staff_only) and the LAN's access checks them: every key of all_of
    // and, when any_of is not empty, one of its keys; or what the named argument rule of the
    // LAN's access gives for the arguments sent. A row that says none of them runs for nobody,
    // and the bridge refuses to start it.
    struct Keys {
        std::vector<std::string_view> all_of;
        std::vector<std::string_view> any_of;
        std::string_view by_rule;   // a named argument rule
        bool session_only = false;  // a valid session is enough
        bool staff_only = false;    // a session of the store's staff, never the guest account

        bool said() const {
            return !all_of.empty() || !any_of.empty() || !by_rule.empty() || session_only ||
                   staff_only;
        }
    };
    Keys keys;
};

// The body of an outcome in a reply form; adjust sees a successful value first.
LanResult lan_body(const LanReply& form, Outcome&& o, const LanAdjust& adjust = {});

}  // namespace pos::dispatch
