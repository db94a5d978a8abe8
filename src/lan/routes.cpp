#include "lan/routes.hpp"

#include "lan/router.hpp"

namespace pos::lan {

std::vector<Route> api_routes() {
    // Rows whose handler is empty belong to later changes (phone lists, sync, signatures,
    // photos, orders, commissions, the tablet's order, signaling, the bridge); until they
    // land those routes answer 404 as an unknown path does.
    return {
        {"POST", "/api/auth/guest", handle_guest_login},
        {"POST", "/api/auth/login", with_body<ConnectRequest>(kConnectRequestSpec, handle_login)},
        {"GET", "/api/auth/me", handle_auth_me},
        {"POST", "/api/auth/change-password",
         with_body<ChangePasswordRequest>(kChangePasswordRequestSpec, handle_change_password)},
        {"GET", "/api/health", handle_health, false},
        {"GET", "/api/discovery", handle_discovery},
        {"GET", "/api/config/modules", handle_config_modules},
        {"POST", "/api/signatures", {}},
        {"GET", "/api/signatures/{order_id}", {}},
        {"POST", "/api/photos", {}},
        {"GET", "/api/orders/{id}", {}},
        {"GET", "/api/sync/pending", {}},
        {"POST", "/api/sync/confirm", {}},
        {"GET", "/api/commissions/{employee_id}", {}},
        {"GET", "/api/commissions/rates", {}},
        {"POST", "/api/commissions/rates", {}},
        {"GET", "/api/phone/dashboard", {}},
        {"GET", "/api/phone/appointments", {}},
        {"GET", "/api/phone/customers", {}},
        {"GET", "/api/phone/products", {}},
        {"GET", "/api/phone/employees", {}},
        {"GET", "/api/phone/orders", {}},
        {"GET", "/api/phone/analytics/summary", {}},
        {"POST", "/api/tablet/connect",
         with_body<ConnectRequest>(kConnectRequestSpec, handle_tablet_connect)},
        {"GET", "/api/tablet/order/current", {}},
        {"GET", "/api/ws", {}},
        {"POST", "/api/signature/request", {}},
        {"GET", "/api/connected-tablets", {}},
        {"POST", "/api/bridge", {}},
    };
}

}  // namespace pos::lan
