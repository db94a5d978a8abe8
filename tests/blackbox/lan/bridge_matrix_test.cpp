// Every command name the bridge knows against the six seeded roles (the shared guest account
// through POST /api/auth/guest), over HTTP with {} arguments on a throw-away store, AI switched
// on against the fake AI service (a refused AI name never reaches it). The
// requirement of each name with {} arguments is written out here once, apart from the table
// it checks.
#include <gtest/gtest.h>

#include <sstream>

#include "dispatch/dispatcher.hpp"
#include "fake_ai.hpp"
#include "lan/access/permissions.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/bridge_test_support.hpp"
#include "platform/config.hpp"

namespace pos::test {
namespace {

// "all: k1 k2 = names" needs every key; "any: k1 k2 = names" one of them; "none: = names" a
// session alone; "staff: = names" a session of the staff (never the shared guest account).
constexpr const char* kExpected = R"(
all: ai.access = delete_ai_conversation get_ai_conversations send_ai_message
all: ai.business_compass = ai_compass_analysis ai_compass_scenario forecast_revenue generate_daily_briefing get_ai_insights get_inventory_suggestions get_schedule_suggestions load_compass_result save_compass_result
all: ai.customer_insight = ai_customer_care ai_memory_analyze ai_service_extract analyze_customer ask_about_customer
all: ai.sales_marketing = ai_customer_forecast ai_dormant_wakeup ai_generate_marketing_content ai_sales_scripts ai_upsell_recommend chat_with_ai generate_birthday_message generate_marketing_plan get_marketing_suggestions
all: analytics.staff_performance = get_technician_performance
all: analytics.view = get_analytics_summary get_customer_analysis get_revenue_trend get_service_ranking get_time_slot_analysis get_today_summary
all: appointment.cancel = delete_appointment
all: appointment.create = create_appointment
all: appointment.edit = update_appointment update_appointment_status
all: appointment.view = get_appointment get_appointments
all: auth.manage_accounts = admin_create_user_account admin_get_user_accounts admin_reset_password admin_set_employee_overrides admin_update_user_account reset_admin_password
all: auth.set_permissions = admin_apply_role_template admin_create_role admin_delete_role admin_get_account_permissions admin_get_permission_tree admin_get_roles admin_set_account_permissions admin_set_role_permissions admin_set_role_template_permissions admin_update_role
all: billing.view = get_customer_orders get_order get_orders get_signature_base64
all: billing.void = void_order
all: customer.create = create_customer create_customer_tag upload_customer_photo
all: customer.delete = delete_customer delete_customer_photo
all: customer.edit = refresh_customer_insight update_customer
all: customer.view = get_birthday_reminders get_customer get_customer_appointments get_customer_follow_ups get_customer_insights get_customer_photos get_customer_tags get_customers
all: dashboard.view = get_dashboard_stats
all: employee.create = create_employee
all: employee.delete = delete_employee
all: employee.edit = update_employee
all: employee.manage_attendance = auto_mark_absent get_attendance_records get_attendance_summary
all: employee.view_salary = get_commission_summary
all: inventory.stock = stock_adjust stock_in stock_out
all: inventory.stocktaking = batch_stock_adjust
all: inventory.view = get_inventory_alerts get_inventory_stats get_product_categories
all: settings.access = get_settings update_setting
all: settings.backup = backup_database create_backup delete_backup download_cloud_backup export_data get_backup_stats get_cloud_backup_config list_backups list_cloud_backups restore_backup restore_database save_report_csv test_cloud_connection upload_backup_to_cloud verify_backup
all: settings.coupons = create_coupon delete_coupon list_coupons update_coupon
all: settings.member_levels = get_member_levels update_member_level
all: settings.mobile_access = disconnect_device get_connected_devices update_mobile_config
all: settings.packages = create_package_card delete_package_card list_package_cards update_package_card
all: settings.printer = save_test_print test_print
all: settings.services = set_service_commission_rate
all: settings.store_info = apply_industry_template get_industry_templates
all: settings.system = clear_notifications complete_onboarding create_notification delete_notification get_industry_ai_config get_module_config list_industry_ai_configs onboarding_change_password update_industry_ai_config update_modules
all: system.operation_log = get_operation_logs
all: billing.create billing.collect = create_order
any: inventory.manage settings.services = create_category delete_category set_service_consumables update_category create_product update_product delete_product
any: appointment.manage_schedule employee.manage_attendance = delete_schedule save_schedule
any: appointment.manage_schedule employee.manage_attendance employee.view = get_schedule
any: appointment.view appointment.manage_schedule = get_technician_schedule
any: billing.view billing.apply_discount billing.create = get_available_coupons
any: settings.services employee.view_salary = get_service_commission_rates
any: settings.services inventory.view inventory.manage billing.create = get_service_consumables
any: inventory.view inventory.stock = get_stock_records
any: inventory.view inventory.stocktaking = get_stock_takings
any: employee.view appointment.create billing.create = get_employees
any: inventory.view settings.services billing.view billing.create appointment.view appointment.create = get_products
none: = check_in check_onboarding check_out get_employee_attendance_history get_employee_commissions get_my_attendance_record get_notifications guest_login is_admin_default_password pc_change_password pc_check_permission pc_get_current_user pc_login pc_logout
staff: = mark_all_notifications_read mark_notification_read submit_feedback
)";

struct Expected {
    bool any = false;
    std::vector<std::string> keys;
    bool staff = false;  // refused to the shared guest account whatever its keys
};

// Names whose requirement depends on the arguments: the arguments sent and the requirement
// they give, in the form of the table above.
struct ArgumentCase {
    const char* name;
    const char* args;
    Expected need;
};
const std::vector<ArgumentCase>& argument_cases() {
    static const std::vector<ArgumentCase> cases{
        {"get_products",
         R"({"type":"service"})",
         {true, {"settings.services", "appointment.create", "billing.create"}}},
        {"get_products",
         R"({"data":{},"productType":"service"})",
         {true, {"settings.services", "appointment.create", "billing.create"}}},
        {"get_products",
         R"({"data":{"type":"product"},"type":"service"})",
         {true,
          {"inventory.view", "settings.services", "billing.view", "billing.create",
           "appointment.view", "appointment.create"}}},
        {"create_product",
         R"({"data":{"type":3,"product_type":"service"}})",
         {false, {"settings.services"}}},
        {"update_product",
         R"({"id":"none","data":{"type":"service"}})",
         {false, {"settings.services"}}},
        {"delete_product", R"({"id":"none","type":"service"})", {false, {"settings.services"}}},
        {"update_product",
         R"({"id":"none","data":{"type":"product"}})",
         {true, {"inventory.manage", "settings.services"}}},
        {"create_order",
         R"({"data":{"discount_amount":5}})",
         {false, {"billing.create", "billing.collect", "billing.apply_discount"}}},
        {"create_order",
         R"({"points_used":3})",
         {false, {"billing.create", "billing.collect", "billing.apply_discount"}}},
        {"create_order",
         R"({"data":{"items":[{"discount_rate":0.5}]}})",
         {false, {"billing.create", "billing.collect", "billing.apply_discount"}}},
        // A line whose item is not in the catalogue is a changed price.
        {"create_order",
         R"({"data":{"items":[{"type":"service","item_id":"nope","item_name":"x","price":1}],)"
         R"("payments":[{"method":"cash","amount":1}]}})",
         {false, {"billing.create", "billing.collect", "billing.change_price"}}},
    };
    return cases;
}

std::map<std::string, Expected> expected_table() {
    std::map<std::string, Expected> out;
    std::istringstream lines(kExpected);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        auto colon = line.find(':');
        auto eq = line.find('=');
        Expected e{line.substr(0, colon) == "any", {}, line.substr(0, colon) == "staff"};
        std::istringstream keys(line.substr(colon + 1, eq - colon - 1));
        for (std::string k; keys >> k;) e.keys.push_back(k);
        std::istringstream names(line.substr(eq + 1));
        for (std::string n; names >> n;) EXPECT_TRUE(out.emplace(n, e).second) << n;
    }
    return out;
}

// The key rule, the test's own: "*", the key, or its module followed by ".*".
bool holds(const std::vector<std::string>& keys, const std::string& key) {
    std::string module = key.substr(0, key.find('.'));
    for (const auto& k : keys)
        if (k == "*" || k == key || k == module + ".*") return true;
    return false;
}

bool allowed(const Expected& e, const std::vector<std::string>& keys, bool guest = false) {
    if (e.staff && guest) return false;
    if (e.keys.empty()) return true;
    if (e.any)
        return std::any_of(e.keys.begin(), e.keys.end(), [&](auto& k) { return holds(keys, k); });
    return std::all_of(e.keys.begin(), e.keys.end(), [&](auto& k) { return holds(keys, k); });
}

class BridgeMatrix : public BridgeFixture {
  protected:
    struct Role {
        std::string label;
        std::function<Json()> login;  // the login reply
        std::string token{};
        std::vector<std::string> keys{};
    };

    Json login_reply(const std::string& username, const std::string& password) {
        return json(post_json("/api/auth/login",
                              Json{{"username", username}, {"password", password}}.dump()));
    }

    std::string fingerprint() {
        return text_of(
            "SELECT (SELECT COUNT(*) FROM customers) || '/' || (SELECT COUNT(*) FROM "
            "appointments) || '/' || (SELECT COUNT(*) FROM roles) || '/' || (SELECT COUNT(*) "
            "FROM user_accounts) || '/' || (SELECT COUNT(*) FROM notifications) || '/' || "
            "(SELECT group_concat(key || value) FROM settings) || '/' || (SELECT "
            "group_concat(permission_key) FROM account_permissions) || '/' || (SELECT "
            "group_concat(role_id || module_id || can_view) FROM role_permissions) || '/' || "
            "IFNULL((SELECT group_concat(id || status || updated_at) FROM employees), '') || "
            "'/' || (SELECT COUNT(*) FROM attendance) || '/' || IFNULL((SELECT "
            "group_concat(service_id || commission_rate) FROM service_commission_rates), '') || "
            "'/' || (SELECT COUNT(*) FROM products) || '/' || (SELECT COUNT(*) FROM "
            "inventory_records) || '/' || (SELECT COUNT(*) FROM product_categories) || "
            "'/' || (SELECT COUNT(*) FROM orders)");
    }
};

TEST_F(BridgeMatrix, EveryNameAgainstEverySeededRole) {
    auto expected = expected_table();
    // The table under test lists exactly these names.
    std::vector<std::string> listed(lan::access::bridge_command_names().begin(),
                                    lan::access::bridge_command_names().end());
    std::vector<std::string> written;
    for (const auto& [n, _] : expected) written.push_back(n);
    ASSERT_EQ(listed, written);

    FakeAi fake;
    setenv("HARLUN_MAKER_SERVICE_URL", fake.base_url().c_str(), 1);
    set_setting("enable_ai", "true");
    auto ai_requests = [&] { return fake.requests().size(); };

    // The administrator's password as changed on the store PC (the built-in one opens
    // nothing from the LAN).
    set_password("admin", "Adm1n!");
    ASSERT_TRUE(conn().execute(
        "UPDATE user_accounts SET must_change_password = 0 WHERE username = 'admin'"));
    add_role_account("manager", "role-manager");
    add_role_account("receptionist", "role-receptionist");
    add_role_account("technician", "role-technician");
    add_role_account("trainee", "role-trainee");
    // The guest first: the other roles' guest_login calls count against the same limit of the
    // peer as its own logins.
    std::vector<Role> roles{
        {"guest", [&] { return json(post_json("/api/auth/guest", "")); }},
        {"admin", [&] { return login_reply("admin", "Adm1n!"); }},
        {"manager", [&] { return login_reply("manager", "pw-manager"); }},
        {"receptionist", [&] { return login_reply("receptionist", "pw-receptionist"); }},
        {"technician", [&] { return login_reply("technician", "pw-technician"); }},
        {"trainee", [&] { return login_reply("trainee", "pw-trainee"); }},
    };
    const auto& queries = lan::bridge::bridge_queries();
    int refused_pairs = 0;
    for (auto& role : roles) {
        auto relogin = [&] {
            Json r = role.login();
            role.token = r.value("token", "");
            ASSERT_TRUE(r.contains("user")) << role.label << " " << r;
            role.keys = r["user"]["permissions"].get<std::vector<std::string>>();
            ASSERT_FALSE(role.token.empty()) << role.label << " " << r;
        };
        relogin();
        for (const auto& [name, need] : expected) {
            SCOPED_TRACE(role.label + " " + name);
            std::string before = fingerprint();
            std::size_t ai_before = ai_requests();
            auto r = bridge(role.token, name);
            if (r.status == 401) {  // the pair ended its own session
                relogin();
                r = bridge(role.token, name);
            }
            if (!allowed(need, role.keys, role.label == "guest")) {
                ++refused_pairs;
                EXPECT_EQ(r.status, 403) << r.body;
                EXPECT_EQ(json(r), (Json{{"error", "没有权限执行该操作"}, {"success", false}}));
                EXPECT_EQ(fingerprint(), before);
                EXPECT_EQ(ai_requests(), ai_before);
                continue;
            }
            EXPECT_FALSE(r.status == 403 && r.body.find("没有权限执行该操作") != std::string::npos)
                << r.body;
            bool has_row = dispatch::registry().find_lan(name) || queries.find_query(name);
            EXPECT_EQ(r.status == 404, !has_row) << r.status << " " << r.body;
            if (name == "pc_logout" || name == "onboarding_change_password") relogin();
        }
        for (const auto& c : argument_cases()) {
            SCOPED_TRACE(role.label + " " + c.name + " " + c.args);
            std::string before = fingerprint();
            auto r = bridge(role.token, c.name, c.args);
            if (allowed(c.need, role.keys)) {
                EXPECT_NE(r.status, 403) << r.body;
                continue;
            }
            ++refused_pairs;
            EXPECT_EQ(r.status, 403) << r.body;
            EXPECT_EQ(json(r), (Json{{"error", "没有权限执行该操作"}, {"success", false}}));
            EXPECT_EQ(fingerprint(), before);
        }
    }
    EXPECT_GT(refused_pairs, 100);
    // The allowed AI names did reach the service.
    EXPECT_GT(ai_requests(), 10u);
    unsetenv("HARLUN_MAKER_SERVICE_URL");
}

}  // namespace
}  // namespace pos::test
