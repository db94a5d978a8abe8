// The entries of the orders, checkout, coupon, package-card and printer commands, each with its
// face on the LAN bridge as a suffix. The bridge answers the order list with its own query
// (src/lan/bridge/order.cpp) and checks a device's prices before its checkout.
#include "commands/auth/session.hpp"
#include "commands/order/order.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::order {

namespace {

using dispatch::Caller;

// Who a device's sale or void is booked to: the session's employee, else its account. The
// device's own created_by or operator id never counts.
bool has_employee(const Caller& c) {
    return c.employee_id && !c.employee_id->empty();
}
std::optional<std::string> session_actor(const Caller& c) {
    return has_employee(c) ? c.employee_id : c.account_id;
}

// A sale is booked to the session on both roads, the PC session on the desktop; the page's
// own created_by never counts.
Result<OrderDetail> create_order_entry(const Caller& c, CreateOrderData data,
                                       std::optional<std::string> appointment_id) {
    if (c.on_lan()) {
        // Each line keeps the technician the phone chose (checked by the bridge): the account
        // that rings the sale up is not who served it.
        data.created_by = session_actor(c);
    } else {
        data.created_by = POS_TRY(auth::pc_session_actor());
    }
    return create_order(std::move(data), std::move(appointment_id));
}

Status void_order_entry(const Caller& c, std::string id, std::optional<std::string> operator_id) {
    if (c.on_lan()) operator_id = session_actor(c);
    return void_order(std::move(id), std::move(operator_id));
}

// save_test_print on the LAN: the saved file's path beside "success".
Json saved_path_reply(Json path) {
    return Json{{"path", std::move(path)}, {"success", true}};
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("create_order", &create_order_entry, caller(), record<CreateOrderData>("data"),
          opt_text("appointmentId"))
        .lan(LanReply::value)
        .rule("customer_of_write")
        .rule("appointment_of_write")
        .rule("catalogue_prices")
        .rule("order_technicians")
        .rule("order_fields")
        .unscoped(Scoped::orders, "answers the order it creates, created by the caller")
        .keys_by("order")
        .writes();
    r.add("void_order", &void_order_entry, caller(), text("id"),
          opt_text("operatorId").lan_keys("operatorId", "operator_id"))
        .lan(LanReply::ok)
        .rule("order")
        .key("billing.void")
        .writes();
    r.add("get_orders", &get_orders, app(), opt_i64("page"), opt_i64("perPage"),
          opt_text("customerId"), opt_text("dateRange"))
        .lan_query()
        .key("billing.view")
        .reads();
    // An order outside the device's order scope reads as an unknown one.
    r.add("get_order", &get_order, app(), text("id"))
        .lan(LanReply::value_fail)
        .rule("order")
        .rule("order_fields")
        .unscoped(Scoped::customers, "an order in the order scope names its customer")
        .key("billing.view")
        .reads();
    r.add("get_signature_base64", &get_signature_base64,
          text("orderId").lan_keys("orderId", "order_id"))
        .needs_app()
        .lan(LanReply::data_only())
        .rule("order_signature")
        .key("billing.view")
        .reads();

    r.add("list_coupons", &list_coupons).lan(LanReply::value).key("settings.coupons").reads();
    r.add("get_available_coupons", &get_available_coupons,
          text("customerId").lan_keys("customer_id"))
        .lan(LanReply::value)
        .rule("customer")
        .any_key({"billing.view", "billing.apply_discount", "billing.create"})
        .reads();
    r.add("create_coupon", &create_coupon, record<CouponInput>("coupon"))
        .lan(LanReply::value)
        .key("settings.coupons")
        .writes();
    r.add("update_coupon", &update_coupon, text("id"), record<decode::Given<CouponInput>>("coupon"))
        .lan(LanReply::ok_err)
        .key("settings.coupons")
        .writes();
    r.add("delete_coupon", &delete_coupon, text("id"))
        .lan(LanReply::ok_err)
        .key("settings.coupons")
        .writes();

    r.add("list_package_cards", &list_package_cards)
        .lan(LanReply::value)
        .key("settings.packages")
        .reads();
    r.add("create_package_card", &create_package_card, record<PackageCardInput>("card"))
        .lan(LanReply::value)
        .key("settings.packages")
        .writes();
    r.add("update_package_card", &update_package_card, text("id"),
          record<decode::Given<PackageCardInput>>("card"))
        .lan(LanReply::ok_err)
        .key("settings.packages")
        .writes();
    r.add("delete_package_card", &delete_package_card, text("id"))
        .lan(LanReply::ok_err)
        .key("settings.packages")
        .writes();

    // The store PC's own printers are not a device's business.
    r.add("list_printers", &list_printers);
    r.add("test_print", &test_print)
        .needs_app()
        .lan(LanReply::value)
        .key("settings.printer")
        .writes();
    // The save dialog opens on the store PC and waits for someone there: never on a database
    // thread of the LAN service.
    r.add("save_test_print", &save_test_print, app(), text("content"))
        .lan(LanReply::shaped(&saved_path_reply))
        .lan_slow()
        .key("settings.printer")
        .writes();
}

}  // namespace pos::commands::order
