// The route handlers of the LAN service: plain functions of the shared state and the request
// (and, for JSON routes, the record already read from the body).
#pragma once

#include "lan/http_types.hpp"
#include "lan/records.hpp"
#include "lan/state.hpp"

namespace pos::lan {

// Device accounts.
Reply handle_login(LanState& s, const Request& req, const ConnectRequest& body);
Reply handle_guest_login(LanState& s, const Request& req);
Reply handle_tablet_connect(LanState& s, const Request& req, const ConnectRequest& body);
Reply handle_auth_me(LanState& s, const Request& req);
Reply handle_change_password(LanState& s, const Request& req, const ChangePasswordRequest& body);

// Open routes.
Reply handle_health(LanState& s, const Request& req);
Reply handle_discovery(LanState& s, const Request& req);
Reply handle_config_modules(LanState& s, const Request& req);

// Reads the body into R before calling the handler; an unreadable body is refused here.
template <class R, class F>
auto with_body(const RecordSpec& spec, F f) {
    return [&spec, f](LanState& s, const Request& req) -> Reply {
        auto fields = read_json_body(req, spec);
        if (!fields) return refusal_reply(fields.error());
        return f(s, req, R::from(*fields));
    };
}

}  // namespace pos::lan
