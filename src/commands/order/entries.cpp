// The desktop entries of the orders, checkout, coupon, package-card and printer commands.
#include "commands/order/order.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::order {

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("create_order", &create_order, record<CreateOrderData>("data"));
    r.add("void_order", &void_order, text("id"), opt_text("operatorId"));
    r.add("get_orders", &get_orders, app(), opt_i64("page"), opt_i64("perPage"),
          opt_text("customerId"), opt_text("dateRange"));
    r.add("get_order", &get_order, app(), text("id"));
    r.add("get_signature_base64", &get_signature_base64, app(), text("orderId"));

    r.add("list_coupons", &list_coupons);
    r.add("get_available_coupons", &get_available_coupons, text("customerId"));
    r.add("create_coupon", &create_coupon, record<CouponInput>("coupon"));
    r.add("update_coupon", &update_coupon, text("id"),
          record<decode::Given<CouponInput>>("coupon"));
    r.add("delete_coupon", &delete_coupon, text("id"));

    r.add("list_package_cards", &list_package_cards);
    r.add("create_package_card", &create_package_card, record<PackageCardInput>("card"));
    r.add("update_package_card", &update_package_card, text("id"),
          record<decode::Given<PackageCardInput>>("card"));
    r.add("delete_package_card", &delete_package_card, text("id"));

    r.add("list_printers", &list_printers);
    r.add("test_print", &test_print, app());
    r.add("save_test_print", &save_test_print, app(), text("content"));
}

}  // namespace pos::commands::order
