#include "lan/access/permissions.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "commands/settings/settings.hpp"
#include "lan/auth.hpp"

namespace pos::lan::access {

namespace {

using Names = std::initializer_list<std::string_view>;
using KeysRule = PermissionRequirement (*)(const Json& args);

struct TableRow {
    std::string_view name;
    PermissionRequirement fixed;
    KeysRule rule = nullptr;
};

PermissionRequirement any_of(Names keys) {
    return {{}, std::vector<std::string_view>(keys)};
}

PermissionRequirement update_setting_rule(const Json& args) {
    return single_permission(setting_key_permission(args));
}
PermissionRequirement product_read_rule(const Json& args) {
    return product_command_permissions(args, false);
}
PermissionRequirement product_write_rule(const Json& args) {
    return product_command_permissions(args, true);
}

// The table, grouped as it is audited: by the one key, by the set of keys, by rule, and the
// names that need no key. Sorted by name once, for the lookup.
std::vector<TableRow> build_table() {
    std::vector<TableRow> t;
    auto one = [&](std::string_view key, Names names) {
        for (auto n : names) t.push_back({n, single_permission(key)});
    };
    auto any = [&](Names keys, Names names) {
        for (auto n : names) t.push_back({n, any_of(keys)});
    };
    auto rule = [&](KeysRule r, Names names) {
        for (auto n : names) t.push_back({n, {}, r});
    };
    auto none = [&](Names names) {
        for (auto n : names) t.push_back({n, {}});
    };
    auto staff = [&](Names names) {
        for (auto n : names)
            t.push_back({n, {.all_of = {}, .any_of = {}, .nobody = false, .staff = true}});
    };

    one("ai.access", {"delete_ai_conversation", "get_ai_conversations", "send_ai_message"});
    one("ai.business_compass",
        {"ai_compass_analysis", "ai_compass_scenario", "forecast_revenue",
         "generate_daily_briefing", "get_ai_insights", "get_inventory_suggestions",
         "get_schedule_suggestions", "load_compass_result", "save_compass_result"});
    one("ai.customer_insight", {"ai_customer_care", "ai_memory_analyze", "ai_service_extract",
                                "analyze_customer", "ask_about_customer"});
    one("ai.sales_marketing",
        {"ai_customer_forecast", "ai_dormant_wakeup", "ai_generate_marketing_content",
         "ai_sales_scripts", "ai_upsell_recommend", "chat_with_ai", "generate_birthday_message",
         "generate_marketing_plan", "get_marketing_suggestions"});
    one("analytics.staff_performance", {"get_technician_performance"});
    one("analytics.view", {"get_analytics_summary", "get_customer_analysis", "get_revenue_trend",
                           "get_service_ranking", "get_time_slot_analysis", "get_today_summary"});
    one("appointment.cancel", {"delete_appointment"});
    one("appointment.create", {"create_appointment"});
    one("appointment.edit", {"update_appointment", "update_appointment_status"});
    one("appointment.view", {"get_appointment", "get_appointments"});
    one("auth.manage_accounts",
        {"admin_create_user_account", "admin_get_user_accounts", "admin_reset_password",
         "admin_set_employee_overrides", "admin_update_user_account", "reset_admin_password"});
    one("auth.set_permissions",
        {"admin_apply_role_template", "admin_create_role", "admin_delete_role",
         "admin_get_account_permissions", "admin_get_permission_tree", "admin_get_roles",
         "admin_set_account_permissions", "admin_set_role_permissions",
         "admin_set_role_template_permissions", "admin_update_role"});
    one("billing.view", {"get_customer_orders", "get_order", "get_orders", "get_signature_base64"});
    one("billing.void", {"void_order"});
    one("customer.create", {"create_customer", "create_customer_tag", "upload_customer_photo"});
    one("customer.delete", {"delete_customer", "delete_customer_photo"});
    one("customer.edit", {"refresh_customer_insight", "update_customer"});
    one("customer.view", {"get_birthday_reminders", "get_customer", "get_customer_appointments",
                          "get_customer_follow_ups", "get_customer_insights", "get_customer_photos",
                          "get_customer_tags", "get_customers"});
    one("dashboard.view", {"get_dashboard_stats"});
    one("employee.create", {"create_employee"});
    one("employee.delete", {"delete_employee"});
    one("employee.edit", {"update_employee"});
    one("employee.manage_attendance",
        {"auto_mark_absent", "get_attendance_records", "get_attendance_summary"});
    one("employee.view_salary", {"get_commission_summary"});
    one("inventory.stock", {"stock_adjust", "stock_in", "stock_out"});
    one("inventory.stocktaking", {"batch_stock_adjust"});
    one("inventory.view",
        {"get_inventory_alerts", "get_inventory_stats", "get_product_categories"});
    one("settings.access", {"get_settings"});
    one("settings.backup",
        {"backup_database", "create_backup", "delete_backup", "download_cloud_backup",
         "export_data", "get_backup_stats", "get_cloud_backup_config", "list_backups",
         "list_cloud_backups", "restore_backup", "restore_database", "save_report_csv",
         "test_cloud_connection", "upload_backup_to_cloud", "verify_backup"});
    one("settings.coupons", {"create_coupon", "delete_coupon", "list_coupons", "update_coupon"});
    one("settings.member_levels", {"get_member_levels", "update_member_level"});
    one("settings.mobile_access",
        {"disconnect_device", "get_connected_devices", "update_mobile_config"});
    one("settings.packages", {"create_package_card", "delete_package_card", "list_package_cards",
                              "update_package_card"});
    one("settings.printer", {"save_test_print", "test_print"});
    // A view key must not allow a write: the rate is set with settings.services alone.
    one("settings.services", {"set_service_commission_rate"});
    one("settings.store_info", {"apply_industry_template", "get_industry_templates"});
    one("settings.system",
        {"clear_notifications", "complete_onboarding", "create_notification", "delete_notification",
         "get_industry_ai_config", "get_module_config", "list_industry_ai_configs",
         "onboarding_change_password", "update_industry_ai_config", "update_modules"});
    one("system.operation_log", {"get_operation_logs"});

    any({"inventory.manage", "settings.services"},
        {"create_category", "delete_category", "set_service_consumables", "update_category"});
    any({"appointment.manage_schedule", "employee.manage_attendance"},
        {"delete_schedule", "save_schedule"});
    any({"appointment.manage_schedule", "employee.manage_attendance", "employee.view"},
        {"get_schedule"});
    any({"appointment.view", "appointment.manage_schedule"}, {"get_technician_schedule"});
    any({"billing.view", "billing.apply_discount", "billing.create"}, {"get_available_coupons"});
    any({"settings.services", "employee.view_salary"}, {"get_service_commission_rates"});
    // The cashier reads a service's consumables to name a shortage when the service is added.
    any({"settings.services", "inventory.view", "inventory.manage", "billing.create"},
        {"get_service_consumables"});
    any({"inventory.view", "inventory.stock"}, {"get_stock_records"});
    any({"inventory.view", "inventory.stocktaking"}, {"get_stock_takings"});
    // The booking form and the phone cashier's technician choice list the technicians for
    // whoever may book or sell.
    any({"employee.view", "appointment.create", "billing.create"}, {"get_employees"});

    rule(&update_setting_rule, {"update_setting"});
    rule(&product_read_rule, {"get_products"});
    rule(&product_write_rule, {"create_product", "update_product", "delete_product"});
    rule(&order_command_permissions, {"create_order"});

    // A session is enough (four of them are held to the caller's own employee by the employee
    // rule, employee_rule.hpp); the first three need not even that.
    none({"pc_login", "guest_login", "is_admin_default_password"});
    none({"check_in", "check_onboarding", "check_out", "get_employee_attendance_history",
          "get_employee_commissions", "get_my_attendance_record", "get_notifications",
          "pc_change_password", "pc_check_permission", "pc_get_current_user", "pc_logout"});
    // Writes for the store's staff: the shared guest account only reads.
    staff({"mark_all_notifications_read", "mark_notification_read", "submit_feedback"});

    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i].name == t[i - 1].name) {
            std::fprintf(stderr, "bridge permission table lists %.*s twice\n",
                         static_cast<int>(t[i].name.size()), t[i].name.data());
            std::abort();
        }
    return t;
}

const std::vector<TableRow>& table() {
    static const std::vector<TableRow> t = build_table();
    return t;
}

const TableRow* find_row(std::string_view name) {
    const auto& t = table();
    auto it = std::lower_bound(t.begin(), t.end(), name,
                               [](const TableRow& r, std::string_view n) { return r.name < n; });
    return it != t.end() && it->name == name ? &*it : nullptr;
}

const Json* member(const Json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// The rules' payload: the value's "data" when it holds one, else the value itself.
const Json& payload(const Json& args) {
    const Json* data = member(args, "data");
    return data ? *data : args;
}

std::optional<std::string> product_type_in(const Json& v) {
    for (std::string_view key : {"type", "productType", "product_type"})
        if (const Json* t = member(v, key); t && t->is_string()) return t->get<std::string>();
    return std::nullopt;
}

bool number_above(const Json* v, double limit) {
    return v && v->is_number() && v->get<double>() > limit;
}

}  // namespace

PermissionRequirement single_permission(std::string_view key) {
    return {{key}, {}};
}

PermissionRequirement bridge_required_permissions(std::string_view command, const Json& args) {
    const TableRow* row = find_row(command);
    // Deny by default: a name without a rule runs for nobody.
    if (!row) return {{}, {}, true};
    return row->rule ? row->rule(args) : row->fixed;
}

bool check_permission_sets(const std::vector<std::string>& keys,
                           const PermissionRequirement& requirement) {
    if (requirement.nobody) return false;
    for (auto key : requirement.all_of)
        if (!has_permission(keys, key)) return false;
    if (requirement.any_of.empty()) return true;
    return std::any_of(requirement.any_of.begin(), requirement.any_of.end(),
                       [&](std::string_view key) { return has_permission(keys, key); });
}

std::string_view setting_key_permission(const Json& args) {
    const Json* key = member(args, "key");
    if (key && key->is_string())
        if (auto write = commands::settings::device_setting_write_key(key->get<std::string>()))
            return *write;
    return "settings.access";
}

PermissionRequirement product_command_permissions(const Json& args, bool write) {
    auto type = product_type_in(payload(args));
    if (!type) type = product_type_in(args);
    if (type == "service") {
        if (write) return single_permission("settings.services");
        // The booking form and the cashier, whoever may book or sell, list the services.
        return any_of({"settings.services", "appointment.create", "billing.create"});
    }
    if (write) return any_of({"inventory.manage", "settings.services"});
    return any_of({"inventory.view", "settings.services", "billing.view", "billing.create",
                   "appointment.view", "appointment.create"});
}

PermissionRequirement order_command_permissions(const Json& args) {
    PermissionRequirement r{{"billing.create", "billing.collect"}, {}};
    const Json& p = payload(args);
    bool discount = number_above(member(p, "discount_amount"), 0);
    if (!discount)
        if (const Json* coupon = member(p, "coupon_id"); coupon && coupon->is_string())
            discount = !coupon->get<std::string>().empty();
    // Points and per-line rates are discounts too, whatever the amount field says.
    if (!discount) discount = number_above(member(p, "points_used"), 0);
    if (!discount)
        if (const Json* items = member(p, "items"); items && items->is_array())
            for (const auto& item : *items)
                if (const Json* rate = member(item, "discount_rate");
                    rate && rate->is_number() && rate->get<double>() < 1)
                    discount = true;
    if (discount) r.all_of.push_back("billing.apply_discount");
    return r;
}

const std::vector<std::string_view>& bridge_command_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& r : table()) out.push_back(r.name);
        return out;
    }();
    return names;
}

bool is_bridge_command(std::string_view name) {
    return find_row(name) != nullptr;
}

bool runs_without_session(std::string_view name) {
    return name == "login" || name == "pc_login" || name == "guest_login" ||
           name == "is_admin_default_password";
}

}  // namespace pos::lan::access
