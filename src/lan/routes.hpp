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
HttpReply handle_login(RouteCtx& ctx);
HttpReply handle_guest_login(RouteCtx& ctx);
HttpReply handle_tablet_connect(RouteCtx& ctx);
HttpReply handle_auth_me(RouteCtx& ctx);
HttpReply handle_change_password(RouteCtx& ctx);

// Open routes.
HttpReply handle_health(RouteCtx& ctx);
HttpReply handle_discovery(RouteCtx& ctx);
HttpReply handle_config_modules(RouteCtx& ctx);
HttpReply handle_store_brand(RouteCtx& ctx);

// {"data": data}, the reply of the phone routes.
Json data_reply(Json data);

// Phone figures and lists.
HttpReply handle_phone_dashboard(RouteCtx& ctx);
HttpReply handle_phone_analytics_summary(RouteCtx& ctx);
HttpReply handle_phone_appointments(RouteCtx& ctx);
HttpReply handle_phone_customers(RouteCtx& ctx);
HttpReply handle_phone_employees(RouteCtx& ctx);

// Sync.
HttpReply handle_sync_pending(RouteCtx& ctx);
HttpReply handle_sync_confirm(RouteCtx& ctx);

// Signatures and photos. An order id is safe as part of a file name when every character is
// alphabetic or numeric in the Unicode sense (Alphabetic, Nd, Nl, No), "-" or "_".
bool is_safe_order_id(std::string_view id);
HttpReply handle_upload_signature(RouteCtx& ctx);
HttpReply handle_get_signature(RouteCtx& ctx);
HttpReply handle_upload_photo(RouteCtx& ctx);

// Orders and products.
HttpReply handle_get_order(RouteCtx& ctx);
HttpReply handle_phone_orders(RouteCtx& ctx);
HttpReply handle_tablet_current_order(RouteCtx& ctx);
HttpReply handle_phone_products(RouteCtx& ctx);

// Commissions.
HttpReply handle_get_commission_rates(RouteCtx& ctx);
HttpReply handle_set_commission_rate(RouteCtx& ctx);
HttpReply handle_employee_commissions(RouteCtx& ctx);

// Signaling: the socket's admission (a WsOpen), the signature request and the tablet list.
ApiResult<WsSession> handle_signaling_ws(RouteCtx& ctx, std::shared_ptr<WsChannel> channel);
RouteAnswer handle_signature_request(RouteCtx& ctx);
HttpReply handle_connected_tablets(RouteCtx& ctx);

}  // namespace pos::lan
