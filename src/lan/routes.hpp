// The route handlers of the LAN service: plain functions of the context the router filled
// (shared state, request, and for their rows the session and the body record).
#pragma once

#include "commands/auth/access.hpp"
#include "commands/auth/session.hpp"
#include "dispatch/caller.hpp"
#include "lan/records.hpp"
#include "lan/router.hpp"

namespace pos::lan {

// Device accounts, and what the bridge shares of them: the login decision with its throttle
// (the same counts, so that the two roads cannot be alternated), the shared guest account and
// the own password change (rate limit, old password, empty refusal, sessions ended, log row).
//
// Attempts count per peer and user name (10 in 300 s) and per peer (30 in 300 s), taken before
// the password check and given back when the attempt was no failed guess: a peer over either
// count is refused 429 before its credentials are checked. A user name with 10 failed logins
// within 300 s from any peers has its password checked at most once every 3 s; an attempt in
// between is refused 429 unchecked. Nobody on another address can lock an account out.
ApiResult<commands::auth::LoginDecision> decide_device_login(LanState& state, db::Connection& conn,
                                                             const std::string& peer,
                                                             const std::string& username,
                                                             const std::string& password);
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
Reply handle_store_brand(RouteCtx& ctx);

// {"data": data}, the reply of the phone routes.
Json data_reply(Json data);
// A text or JSON null.
Json nullable(std::optional<std::string> v);

// Phone figures and lists.
Reply handle_phone_dashboard(RouteCtx& ctx);
Reply handle_phone_analytics_summary(RouteCtx& ctx);
Reply handle_phone_appointments(RouteCtx& ctx);
Reply handle_phone_customers(RouteCtx& ctx);
Reply handle_phone_employees(RouteCtx& ctx);

// Sync.
Reply handle_sync_pending(RouteCtx& ctx);
Reply handle_sync_confirm(RouteCtx& ctx);

// Signatures and photos. An order id is safe as part of a file name when every character is
// alphabetic or numeric in the Unicode sense (Alphabetic, Nd, Nl, No), "-" or "_".
bool is_safe_order_id(std::string_view id);
// A data URL's payload (after the first ",") or bare Base64, decoded strictly.
Result<std::string> decode_data_url_image(std::string_view text);
// An uploaded image: PNG or JPEG by its first bytes (400 "图片格式不支持"), at most max_bytes
// decoded (413 "图片过大").
inline constexpr std::size_t kMaxSignatureBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxPhotoBytes = 5 * 1024 * 1024;
// /api/photos takes at most this many photos from one account in 24 h ("上传次数过多", 429).
inline constexpr std::uint64_t kPhotosPerDay = 100;
ApiResult<void> check_upload_image(std::string_view bytes, std::size_t max_bytes);
Reply handle_upload_signature(RouteCtx& ctx);
Reply handle_get_signature(RouteCtx& ctx);
Reply handle_upload_photo(RouteCtx& ctx);

// Orders and products.
Reply handle_get_order(RouteCtx& ctx);
Reply handle_phone_orders(RouteCtx& ctx);
Reply handle_tablet_current_order(RouteCtx& ctx);
Reply handle_phone_products(RouteCtx& ctx);

// Commissions.
Reply handle_get_commission_rates(RouteCtx& ctx);
Reply handle_set_commission_rate(RouteCtx& ctx);
Reply handle_employee_commissions(RouteCtx& ctx);

// Signaling: the socket's admission (a WsOpen), the signature request and the tablet list.
ApiResult<WsSession> handle_signaling_ws(RouteCtx& ctx, std::shared_ptr<WsChannel> channel);
Reply handle_signature_request(RouteCtx& ctx);
Reply handle_connected_tablets(RouteCtx& ctx);

}  // namespace pos::lan
