#include "lan/routes.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan {

std::vector<Route> api_routes() {
    // Rows whose handler is empty belong to later changes (phone lists, sync, signatures,
    // photos, orders, commissions, the tablet's order, signaling, the bridge); until they
    // land those routes answer 404 as an unknown path does. Their access, body and limit are
    // already declared, so a handler is all each still needs.
    constexpr auto session = Access::session;
    return {
        {.method = "POST", .path = "/api/auth/guest", .handler = handle_guest_login},
        {.method = "POST",
         .path = "/api/auth/login",
         .handler = handle_login,
         .body = &kConnectRequestSpec},
        // The token is looked up here, and the account must hold the mobile key.
        {.method = "GET",
         .path = "/api/auth/me",
         .handler = handle_auth_me,
         .access = session,
         .permission = "mobile.access",
         .denied = "该账号未开通移动端登录权限，请联系管理员",
         .before_password_change = true},
        {.method = "POST",
         .path = "/api/auth/change-password",
         .handler = handle_change_password,
         .access = session,
         .body = &kChangePasswordRequestSpec,
         .before_password_change = true},
        {.method = "GET", .path = "/api/health", .handler = handle_health, .runs = Runs::io},
        {.method = "GET", .path = "/api/discovery", .handler = handle_discovery},
        {.method = "GET", .path = "/api/config/modules", .handler = handle_config_modules},
        {.method = "POST",
         .path = "/api/signatures",
         .access = session,
         .body = &kSignatureRequestSpec,
         .max_body = kUploadBodyLimit},
        {.method = "GET", .path = "/api/signatures/{order_id}", .access = session},
        // A multipart form, read by its handler.
        {.method = "POST", .path = "/api/photos", .access = session, .max_body = kUploadBodyLimit},
        {.method = "GET", .path = "/api/orders/{id}", .access = session},
        {.method = "GET", .path = "/api/sync/pending", .access = session},
        {.method = "POST",
         .path = "/api/sync/confirm",
         .access = session,
         .body = &kSyncConfirmRequestSpec},
        {.method = "GET", .path = "/api/commissions/{employee_id}", .access = session},
        {.method = "GET", .path = "/api/commissions/rates", .access = session},
        {.method = "POST",
         .path = "/api/commissions/rates",
         .access = session,
         .body = &kSetCommissionRateRequestSpec},
        {.method = "GET", .path = "/api/phone/dashboard", .access = session},
        {.method = "GET", .path = "/api/phone/appointments", .access = session},
        {.method = "GET", .path = "/api/phone/customers", .access = session},
        {.method = "GET", .path = "/api/phone/products", .access = session},
        {.method = "GET", .path = "/api/phone/employees", .access = session},
        {.method = "GET", .path = "/api/phone/orders", .access = session},
        {.method = "GET", .path = "/api/phone/analytics/summary", .access = session},
        {.method = "POST",
         .path = "/api/tablet/connect",
         .handler = handle_tablet_connect,
         .body = &kConnectRequestSpec},
        {.method = "GET", .path = "/api/tablet/order/current", .access = session},
        // The signaling socket checks the token of its query itself, before the upgrade; a
        // plain GET of it is no upgrade and finds nothing.
        {.method = "GET", .path = "/api/ws", .upgrade = handle_signaling_ws},
        // The desktop cashier posts from this machine; a LAN peer needs the keys.
        {.method = "POST",
         .path = "/api/signature/request",
         .handler = handle_signature_request,
         .access = Access::loopback_or_session,
         .permission = "billing.create",
         .denied = "没有权限执行该操作",
         .body = &kSignatureRequestBodySpec},
        {.method = "GET",
         .path = "/api/connected-tablets",
         .handler = handle_connected_tablets,
         .access = Access::loopback_or_session,
         .permission = "settings.mobile_access",
         .denied = "没有权限执行该操作"},
        // The bridge runs its own session steps (three of its names need none) and checks
        // each command's keys. Its commands carry photos and signatures, hence the upload limit.
        {.method = "POST",
         .path = "/api/bridge",
         .handler = bridge::handle_bridge,
         .body = &kBridgeRequestSpec,
         .max_body = kUploadBodyLimit},
    };
}

}  // namespace pos::lan
