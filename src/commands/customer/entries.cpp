// The entries of the customers and membership commands, each with its face on the LAN bridge
// as a suffix: the reply form, the customer members the bridge masks for a caller without
// customer.view_sensitive, and the data scopes it applies (src/lan/access/rules.hpp).
#include "commands/customer/customer.hpp"
#include "db/image_quota.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::customer {

namespace {

// The page may ask for a fresh insight; insights are computed on every read, so the entry
// only checks its argument and answers null.
Status refresh_customer_insight(std::string) {
    return ok();
}

// A phone that the bridge checked is the stored phone's mask stands for the stored phone,
// which the update therefore keeps; so do the balance and the points of a caller who may not
// adjust them, which the bridge checked are the stored ones.
Result<Customer> update_customer_entry(const auth::Actor& by, std::string id, CustomerData data,
                                       std::optional<std::string> masked_phone,
                                       std::optional<bool> holdings_kept) {
    if (masked_phone && data.phone == masked_phone) data.phone.reset();
    if (holdings_kept) {
        data.balance.reset();
        data.points.reset();
    }
    // An avatar sent as an image is one of the account's uploads.
    return db::store_image(by.account_id, db::inline_image_bytes(data.avatar),
                           [&] { return update_customer(by, std::move(id), std::move(data)); });
}

Result<Customer> create_customer_entry(const auth::Actor& by, CustomerData data) {
    return db::store_image(by.account_id, db::inline_image_bytes(data.avatar),
                           [&] { return create_customer(by, std::move(data)); });
}

}  // namespace

void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // The list and the single customer are the bridge's own queries (paged by last visit,
    // scoped, masked).
    r.add_written("get_customers", &get_customers, &write_customers, opt_i64("page"),
                  opt_i64("perPage"), opt_text("search"), opt_text("memberLevel"), opt_text("tag"))
        .lan_query()
        .key("customer.view")
        .reads();
    r.add("get_customer", &get_customer, text("id")).lan_query().key("customer.view").reads();
    // A balance or points other than the stored ones (a new customer's other than 0) needs
    // customer.adjust_balance on the bridge; the desktop's pages offer them only with the key.
    r.add("create_customer", &create_customer_entry, auth::actor(), record<CustomerData>("data"))
        .lan(LanReply::value)
        .mask({"phone"})
        .rule("customer_holdings")
        .unscoped(Scoped::customers, "answers the customer it creates, from what the caller sent")
        .key("customer.create")
        .writes();
    // The bridge keeps the stored phone when a masked phone comes back unchanged.
    r.add("update_customer", &update_customer_entry, auth::actor(), text("id"),
          record<CustomerData>("data"), checked(&Caller::Checked::masked_phone),
          checked(&Caller::Checked::holdings_kept))
        .lan(LanReply::value)
        .mask({"phone"})
        .rule("customer_write")
        .rule("masked_phone")
        .rule("customer_holdings")
        .key("customer.edit")
        .writes();
    r.add("delete_customer", &delete_customer, text("id"))
        .lan(LanReply::ok)
        .rule("customer_write")
        .key("customer.delete")
        .writes();
    r.add("get_customer_tags", &get_customer_tags)
        .lan(LanReply::value)
        .key("customer.view")
        .reads();
    r.add("create_customer_tag", &create_customer_tag, text("name"), opt_text("color"))
        .lan(LanReply::value)
        .key("customer.create")
        .writes();
    r.add("get_member_levels", &get_member_levels)
        .lan(LanReply::value)
        .key("settings.member_levels")
        .reads();
    r.add("update_member_level", &update_member_level, record<MemberLevelConfigInput>("config"))
        .lan(LanReply::ok_err)
        .key("settings.member_levels")
        .writes();

    // The bridge lists orders with its own query (src/lan/bridge/order.cpp).
    r.add("get_customer_orders", &get_customer_orders, text("customerId"))
        .lan_query()
        .key("billing.view")
        .reads();
    r.add("get_customer_photos", &get_customer_photos,
          text("customerId").lan_keys("customerId", "customer_id"))
        .lan(LanReply::value)
        .rule("customer")
        .key("customer.view")
        .reads();
    // The creator of a photo sent from a device is the session's account, whose quota it
    // counts against.
    r.add(
         "upload_customer_photo",
         [](const Caller& c, std::string customer_id, CustomerPhotoData data) {
             if (c.on_lan()) data.created_by = c.account_id;
             return upload_customer_photo(std::move(customer_id), std::move(data), c.account_id);
         },
         caller(), text("customerId").lan_keys("customerId", "customer_id"),
         record<CustomerPhotoData>("data"))
        .lan(LanReply::value)
        .rule("customer_photo")
        .rule("customer")
        .key("customer.create")
        .writes();
    r.add("delete_customer_photo", &delete_customer_photo,
          text("photoId").lan_keys("photoId", "photo_id", "id"))
        .lan(LanReply::ok_err)
        .rule("photo_customer")
        .key("customer.delete")
        .writes();
    r.add("get_customer_insights", &get_customer_insights, text("id").lan_keys("id", "customer_id"))
        .lan(LanReply::value)
        .rule("customer")
        .key("customer.view")
        .reads();
    r.add("refresh_customer_insight", &refresh_customer_insight,
          text("customerId").lan_keys("customer_id", "id"))
        .lan(LanReply::ok)
        .rule("customer")
        .key("customer.edit")
        .writes();
    r.add_written("get_birthday_reminders", &get_birthday_reminders, &write_birthday_reminders,
                  opt_i64("daysAhead").lan_keys("days_ahead"))
        .lan(LanReply::value_fail)
        .mask({"phone"})
        .rule("customer_list")
        .key("customer.view")
        .reads();

    r.add("get_customer_follow_ups", &get_customer_follow_ups,
          text("customerId").lan_keys("customer_id", "id"))
        .needs_app()
        .lan(LanReply::value)
        .rule("customer")
        .key("customer.view")
        .reads();
    r.add("get_customer_appointments", &get_customer_appointments,
          text("customerId").lan_keys("customer_id", "id"))
        .needs_app()
        .lan(LanReply::value)
        .mask({"customer_phone"})
        .rule("customer")
        .rule("appointment_list")
        .key("customer.view")
        .reads();
}

}  // namespace pos::commands::customer
