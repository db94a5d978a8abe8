// The route handlers of the LAN service: plain functions of the context the router filled
// (shared state, request, and for their rows the session and the body record).
#pragma once

#include <cstdint>
#include <string_view>

#include "lan/records.hpp"
#include "lan/router.hpp"

namespace pos::lan {

// The rows of these handlers, in table order; the service's table (api_routes) ends with the
// bridge's row.
std::vector<Route> route_rows();

// Device accounts (the shared steps are src/lan/access/device_accounts.hpp).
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
// /api/photos takes at most this many photos from one account in 24 h ("上传次数过多", 429).
inline constexpr std::uint64_t kPhotosPerDay = 100;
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
