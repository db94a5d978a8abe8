// The desktop entries of the customers and membership commands.
#include "commands/customer/customer.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::customer {

namespace {

// The page may ask for a fresh insight; insights are computed on every read, so the entry
// only checks its argument and answers null.
Status refresh_customer_insight(std::string) {
    return ok();
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    r.add("get_customers", &get_customers, opt_i64("page"), opt_i64("perPage"), opt_text("search"),
          opt_text("memberLevel"), opt_text("tag"));
    r.add("get_customer", &get_customer, text("id"));
    r.add("create_customer", &create_customer, record<CustomerData>("data"));
    r.add("update_customer", &update_customer, text("id"), record<CustomerData>("data"));
    r.add("delete_customer", &delete_customer, text("id"));
    r.add("get_customer_tags", &get_customer_tags);
    r.add("create_customer_tag", &create_customer_tag, text("name"), opt_text("color"));
    r.add("get_member_levels", &get_member_levels);
    r.add("update_member_level", &update_member_level, record<MemberLevelConfigInput>("config"));

    r.add("get_customer_orders", &get_customer_orders, text("customerId"));
    r.add("get_customer_photos", &get_customer_photos, text("customerId"));
    r.add("upload_customer_photo", &upload_customer_photo, text("customerId"),
          record<CustomerPhotoData>("data"));
    r.add("delete_customer_photo", &delete_customer_photo, text("photoId"));
    r.add("get_customer_insights", &get_customer_insights, text("id"));
    r.add("refresh_customer_insight", &refresh_customer_insight, text("customerId"));
    r.add("get_birthday_reminders", &get_birthday_reminders, opt_i64("daysAhead"));

    r.add("get_customer_follow_ups", &get_customer_follow_ups, app(), text("customerId"));
    r.add("get_customer_appointments", &get_customer_appointments, app(), text("customerId"));
}

}  // namespace pos::commands::customer
