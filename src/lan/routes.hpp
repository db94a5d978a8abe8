// The route handlers of the LAN service: plain functions of the context the router filled
// (shared state, request, and for their rows the session and the body record).
#pragma once

#include "commands/auth/access.hpp"
#include "lan/records.hpp"
#include "lan/router.hpp"

namespace pos::lan {

// Device accounts, and what the bridge shares of them: the login rate limits (the same keys,
// so that the two roads cannot be alternated), the shared guest account and the own password
// change (rate limit, old password, empty refusal, sessions ended, log row).
ApiResult<void> check_login_rate(LanState& state, const std::string& username);
ApiResult<void> check_guest_rate(LanState& state, const std::string& peer);
ApiResult<commands::auth::CurrentUser> guest_account_user(db::Connection& conn);
ApiResult<void> change_own_password(LanState& state, db::Connection& conn,
                                    const std::string& account_id, const std::string& old_password,
                                    const std::string& new_password);

Reply handle_login(RouteCtx& ctx);
Reply handle_guest_login(RouteCtx& ctx);
Reply handle_tablet_connect(RouteCtx& ctx);
Reply handle_auth_me(RouteCtx& ctx);
Reply handle_change_password(RouteCtx& ctx);

// Open routes.
Reply handle_health(RouteCtx& ctx);
Reply handle_discovery(RouteCtx& ctx);
Reply handle_config_modules(RouteCtx& ctx);

// Signaling: the socket's admission (a WsOpen), the signature request and the tablet list.
ApiResult<WsSession> handle_signaling_ws(RouteCtx& ctx, std::shared_ptr<WsChannel> channel);
Reply handle_signature_request(RouteCtx& ctx);
Reply handle_connected_tablets(RouteCtx& ctx);

}  // namespace pos::lan
