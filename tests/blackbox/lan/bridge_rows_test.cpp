// The rows of accounts, customers, appointments and settings on the bridge: masking and data
// scopes per seeded role, the device's own session for the pc_ commands, the login limits, the
// settings allow-list and the refusals that leave the store unchanged, and the operators.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/customer/records.hpp"
#include "core/clock.hpp"
#include "core/fields.hpp"
#include "lan/bridge_test_support.hpp"
#include "platform/config.hpp"

namespace pos::test {
namespace {

class BridgeRows : public BridgeFixture {
  protected:
    std::vector<std::string> ids_of(const Json& list, const char* key = "id") {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.value(key, ""));
        return out;
    }
    // A session that sees every customer and edits them, but not their phones.
    std::string login_masked_viewer() {
        add_account("viewer", "pw-viewer", {"mobile.access", "customer.view", "customer.edit"});
        exec(
            "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
            "('s1', 'acc-viewer', 'customer_scope', 'all')");
        return login("viewer", "pw-viewer");
    }
};

using Ids = std::vector<std::string>;

Ids members_of(const Json& obj) {
    Ids out;
    for (const auto& [k, _] : obj.items()) out.push_back(k);
    return out;
}

// A page's customer holds every member of the customer record, in key order.
Ids customer_members() {
    Ids out;
    for_each_field<commands::customer::Customer>([&](const auto& f) { out.emplace_back(f.name); });
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(BridgeRows, MaskingAndScopesPerRole) {
    add_small_store();
    exec("UPDATE customers SET birthday = '1990-' || strftime('%m-%d', 'now', 'localtime')");
    struct Case {
        const char* role;
        std::optional<std::string> employee;
        Ids customers;  // get_customers, newest visit first
        Ids appointments;
        const char* c1_phone;
    };
    const std::vector<Case> cases{
        {"role-technician", "e1", {"c1"}, {"a1"}, "138*****678"},
        {"role-trainee", "e1", {}, {"a1"}, nullptr},
        {"role-receptionist", "e2", {"c1", "c3", "c2"}, {"a2", "a1"}, "13812345678"},
        {"role-manager", std::nullopt, {"c1", "c3", "c2"}, {"a2", "a1"}, "13812345678"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        std::string token = login_role("user" + std::to_string(n++), c.role, c.employee);
        auto page = bridge_json(token, "get_customers");
        EXPECT_EQ(ids_of(page["data"]), c.customers);
        EXPECT_EQ(page["total"], c.customers.size());
        EXPECT_EQ(page["page"], 1);
        EXPECT_EQ(page["per_page"], 50);
        auto one = bridge_json(token, "get_customer", R"({"id":"c1"})");
        if (c.c1_phone) {
            EXPECT_EQ(one.size(), 13u);
            EXPECT_EQ(one["phone"], c.c1_phone);
            EXPECT_EQ(page["data"][0]["phone"], c.c1_phone);
            EXPECT_EQ(members_of(page["data"][0]), customer_members());
        } else {
            EXPECT_TRUE(one.is_null());
        }
        // Out-of-scope single reads answer as for an unknown customer.
        bool sees_c2 = std::find(c.customers.begin(), c.customers.end(), "c2") != c.customers.end();
        EXPECT_EQ(bridge_json(token, "get_customer", R"({"id":"c2"})").is_null(), !sees_c2);
        EXPECT_EQ(bridge_json(token, "get_customer_appointments", R"({"customer_id":"c2"})").size(),
                  sees_c2 ? 1u : 0u);
        auto birthdays = bridge_json(token, "get_birthday_reminders");
        EXPECT_EQ(birthdays.size(), c.customers.size()) << birthdays;
        EXPECT_EQ(ids_of(bridge_json(token, "get_appointments")["data"]), c.appointments);
        auto a2 = bridge_json(token, "get_appointment", R"({"id":"a2"})");
        bool sees_a2 = c.appointments.size() == 2;
        EXPECT_EQ(a2.contains("error"), !sees_a2) << a2;
        if (sees_a2) {
            EXPECT_EQ(a2["customer_phone"], "654321");
        }
    }
}

TEST_F(BridgeRows, CustomerSearchAndPhones) {
    add_small_store();
    std::string plain = login_role("tech", "role-technician", "e1");
    std::string viewer = login_masked_viewer();
    std::string desk = login_role("desk", "role-receptionist");
    // Names always; phones only for a caller who may see them.
    EXPECT_EQ(bridge_json(viewer, "get_customers", R"({"search":"林"})")["total"], 1);
    EXPECT_EQ(bridge_json(viewer, "get_customers", R"({"search":"5678"})")["total"], 0);
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"search":"5678"})")["total"], 1);
    // The desktop list's matching: wildcards match themselves, and the short term (a scan) and
    // the long one (the trigram index) find the same customer.
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"search":"%"})")["total"], 0);
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"search":"林小"})")["total"], 1);
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"search":"林小姐"})")["total"], 1);
    EXPECT_EQ(bridge_json(viewer, "get_customers", R"({"search":"2345678"})")["total"], 0);
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"memberLevel":"gold"})")["total"], 0);
    EXPECT_EQ(bridge_json(desk, "get_customers", R"({"page":2,"perPage":2})")["data"].size(), 1u);

    // The records a row returns are masked too.
    auto made =
        bridge_json(plain, "create_customer", R"({"data":{"name":"新客","phone":"13600001111"}})");
    EXPECT_EQ(made["phone"], "136*****111");
    EXPECT_EQ(text_of("SELECT phone FROM customers WHERE name = '新客'"), "13600001111");
    auto appts = bridge_json(plain, "get_customer_appointments", R"({"customer_id":"c1"})");
    ASSERT_EQ(appts.size(), 1u);
    EXPECT_EQ(appts[0]["customer_phone"], "138*****678");

    // A masked phone sent back unchanged keeps the stored phone; a new phone is written.
    auto kept = bridge_json(viewer, "update_customer",
                            R"({"id":"c1","data":{"name":"林女士","phone":"138*****678"}})");
    EXPECT_EQ(kept["name"], "林女士");
    EXPECT_EQ(text_of("SELECT phone FROM customers WHERE id = 'c1'"), "13812345678");
    bridge_json(viewer, "update_customer", R"({"id":"c1","data":{"phone":"13811112222"}})");
    EXPECT_EQ(text_of("SELECT phone FROM customers WHERE id = 'c1'"), "13811112222");
}

TEST_F(BridgeRows, OnlyTheStoredPhonesOwnMaskKeepsTheStoredPhone) {
    add_small_store();
    std::string masked = login_masked_viewer();
    std::string sees = login_role("desk", "role-receptionist");
    struct Case {
        std::string stored, token, args, after;
        bool refused = false;  // a mask that keeps nothing is no phone: the write is refused
    };
    const Case cases[] = {
        // The mask of the stored phone, in the data or at the top, keeps it.
        {"13812345678", masked, R"({"id":"c1","data":{"phone":"138*****678"}})", "13812345678"},
        {"13812345678", masked, R"({"id":"c1","phone":"138*****678"})", "13812345678"},
        // No key of the request marks a phone as the checked mask.
        {"13812345678", masked,
         R"({"id":"c1","data":{"phone":"139*****000"},"checked_masked_phone":"139*****000",)"
         R"("checkedMaskedPhone":"139*****000","masked_phone":"139*****000"})",
         "13812345678", true},
        // The mask of a phone the customer no longer has is a new phone, and no phone.
        {"13600001111", masked, R"({"id":"c1","data":{"phone":"138*****678"}})", "13600001111",
         true},
        // A caller who sees phones writes what it sends: a mask is no phone either.
        {"13812345678", sees, R"({"id":"c1","data":{"phone":"138*****678"}})", "13812345678", true},
    };
    for (const auto& c : cases) {
        exec("UPDATE customers SET phone = ?1 WHERE id = 'c1'", {c.stored});
        auto reply = bridge_json(c.token, "update_customer", c.args);
        if (c.refused)
            EXPECT_EQ(reply.value("error", ""), "电话号码无效，请填写11位手机号或带区号的固定电话")
                << c.args << reply;
        else
            EXPECT_FALSE(reply.contains("error")) << c.args << reply;
        EXPECT_EQ(text_of("SELECT phone FROM customers WHERE id = 'c1'"), c.after) << c.args;
    }
}

TEST_F(BridgeRows, PcCommandsActOnTheDeviceSession) {
    add_account("desk", "pw-desk", {"mobile.access", "customer.view"});
    add_account("pc", "pw-pc", {"*"});
    ASSERT_TRUE(call("pc_login", R"({"username":"pc","password":"pw-pc"})"));
    const std::string pc_row = "SELECT user_account_id || '|' || logged_in_at FROM pc_sessions";
    std::string before = text_of(pc_row);
    std::string token = login("desk", "pw-desk");

    auto r = bridge_json(token, "pc_login", R"({"username":"desk","password":"pw-desk"})");
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(r["user"]["username"], "desk");
    EXPECT_EQ(bridge_json("", "guest_login")["success"], true);
    EXPECT_EQ(bridge_json(token, "pc_get_current_user")["username"], "desk");
    EXPECT_EQ(bridge_json(token, "pc_check_permission", R"({"permission_key":"customer.view"})"),
              (Json{{"data", true}, {"success", true}}));
    EXPECT_EQ(bridge_json(token, "pc_check_permission",
                          R"({"permission_key":"settings.system"})")["data"],
              false);
    EXPECT_EQ(bridge_json(token, "pc_change_password",
                          R"({"old_password":"nope","new_password":"new-pass-1"})"),
              (Json{{"error", "旧密码不正确"}, {"success", false}}));
    EXPECT_EQ(bridge_json(token, "pc_change_password",
                          R"({"old_password":"pw-desk","new_password":""})")["error"],
              "新密码不能为空");
    EXPECT_EQ(
        bridge(token, "onboarding_change_password", R"({"new_password":"new-pass-1"})").status,
        403);  // a key this account lacks
    EXPECT_EQ(text_of(pc_row), before);

    // pc_logout ends this device's session alone.
    std::string other = login("pc", "pw-pc");
    EXPECT_EQ(bridge_json(token, "pc_logout"), (Json{{"success", true}}));
    EXPECT_EQ(bridge(token, "pc_get_current_user").status, 401);
    EXPECT_EQ(bridge(other, "pc_get_current_user").status, 200);
    EXPECT_EQ(text_of(pc_row), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connected_devices WHERE status = 'active'"), 1);
}

// The first-run password of the administrator, set from the administrator's own device while
// the set-up is not complete; the PC's session plays no part.
TEST_F(BridgeRows, OnboardingPasswordForTheDeviceAdministrator) {
    // The built-in password opens nothing from the LAN: the administrator's password was
    // changed on the store PC, and the first-run change is still due.
    set_password("admin", "Ch4nged-on-pc");
    std::string token = login("admin", "Ch4nged-on-pc");
    EXPECT_EQ(bridge_json(token, "onboarding_change_password",
                          Json{{"new_password", config::admin_initial_password()}}.dump()),
              (Json{{"success", false}, {"error", "新密码不能与初始密码相同"}}));
    EXPECT_EQ(bridge_json(token, "onboarding_change_password", R"({"new_password":"F1rst!"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(count("SELECT must_change_password FROM user_accounts WHERE username = 'admin'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pc_sessions"), 0);
    std::string again = login("admin", "F1rst!");
    exec(
        "INSERT INTO settings (key, value, created_at, updated_at) VALUES "
        "('onboarding_completed', 'true', '2024', '2024') ON CONFLICT(key) DO UPDATE SET "
        "value = 'true'");
    EXPECT_EQ(bridge_json(again, "onboarding_change_password",
                          R"({"new_password":"new-pass-1"})")["success"],
              false);
}

TEST_F(BridgeRows, LoginsShareTheDeviceLimits) {
    add_account("desk", "pw-desk");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bridge("", "pc_login", R"({"username":"desk","password":"bad"})").status, 200);
    auto refused = bridge("", "pc_login", R"({"username":"desk","password":"pw-desk"})");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(json(refused)["error"], "请求过于频繁，请稍后再试");
    // The same key as the device login: the roads cannot be alternated.
    EXPECT_EQ(post_json("/api/auth/login", R"({"username":"desk","password":"pw-desk"})").status,
              429);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(post_json("/api/auth/guest", "").status, 200);
    EXPECT_EQ(bridge("", "guest_login").status, 429);
}

TEST_F(BridgeRows, SettingsAllowListAndRefusals) {
    add_small_store();
    add_account("owner", "pw-owner", {"*"});
    std::string owner = login("owner", "pw-owner");
    const std::string snapshot_sql =
        "SELECT group_concat(key || '=' || value, ';') FROM (SELECT * FROM settings ORDER BY key)";
    auto snapshot = [&] {
        return text_of(snapshot_sql) + "#" +
               text_of("SELECT group_concat(permission_key) FROM account_permissions") + "#" +
               text_of("SELECT group_concat(role_id || module_id) FROM role_permissions") + "#" +
               text_of("SELECT group_concat(ifnull(extra_permissions, '-')) FROM employees");
    };
    const std::string before = snapshot();
    struct Case {
        const char* name;
        const char* args;
        const char* error;  // the refusal in the row's failure form
    };
    const std::vector<Case> cases{
        {"update_setting", R"({"key":"evil_key","value":"1"})", "不支持修改的设置项: evil_key"},
        {"update_setting", R"({"key":"store_name"})", "参数错误: 缺少 value"},
        {"update_setting", R"({"value":"x"})", "参数错误: 缺少 key"},
        {"update_setting", R"({"key":"store_name","value":7})", "参数类型无效: value"},
        {"update_modules", R"({"moduleIds":["customer"]})", "参数错误: 缺少 module_ids"},
        {"update_mobile_config", R"({"access_enabled":"false"})", "参数类型无效: access_enabled"},
        {"update_mobile_config", R"({"mobileTheme":3})", "参数类型无效: mobile_theme"},
        {"admin_set_account_permissions", R"({"account_id":"acc-boss"})",
         "参数错误: 缺少 permission_keys"},
        {"admin_set_role_template_permissions", R"({"role_id":"role-trainee"})",
         "参数错误: 缺少 permission_keys"},
        {"admin_set_employee_overrides", R"({"employee_id":"e1"})", "参数错误: 缺少 permissions"},
        {"admin_set_role_permissions", R"({"role_id":"role-trainee","permissions":[]})",
         "缺少 permissions 参数"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bridge_json(owner, c.name, c.args),
                  (Json{{"success", false}, {"error", c.error}}))
            << c.name << " " << c.args;
    EXPECT_EQ(snapshot(), before);

    // A key of the allow-list with its write key; a manager lacks settings.system.
    EXPECT_EQ(bridge_json(owner, "update_setting", R"({"key":"store_name","value":"新店"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'store_name'"), "新店");
    add_account("clerk", "pw-clerk", {"mobile.access", "settings.access"});
    std::string clerk = login("clerk", "pw-clerk");
    EXPECT_EQ(bridge(clerk, "update_setting", R"({"key":"api_port","value":"1"})").status, 403);
    EXPECT_EQ(bridge(clerk, "update_setting", R"({"key":"store_name","value":"1"})").status, 403);
    EXPECT_EQ(bridge_json(clerk, "update_setting", R"({"key":"currency","value":"CNY"})"),
              (Json{{"success", true}}));
    EXPECT_EQ(bridge_json(owner, "update_mobile_config", R"({"mobile_theme":"rose"})"),
              (Json{{"success", true}}));
    // The secret of the cloud backup never leaves the store.
    exec(
        "INSERT INTO settings (key, value, created_at, updated_at) VALUES "
        "('cloud_backup_password', 's3cret', '2024', '2024')");
    auto all = bridge_json(owner, "get_settings");
    EXPECT_EQ(all["store_name"], "新店");
    EXPECT_FALSE(all.contains("cloud_backup_password"));
}

TEST_F(BridgeRows, OperatorsComeFromTheSession) {
    add_small_store();
    add_account("owner", "pw-owner", {"*"});
    // Every customer in scope, for the photo below.
    exec(
        "INSERT INTO account_data_scopes (id, account_id, scope_key, scope_value) VALUES "
        "('s-owner', 'acc-owner', 'customer_scope', 'all')");
    std::string owner = login("owner", "pw-owner");
    auto role = bridge_json(owner, "admin_create_role", R"({"name":"夜班"})");
    ASSERT_EQ(role["success"], true) << role;
    EXPECT_EQ(
        text_of("SELECT operator_id FROM operation_logs WHERE description = '创建角色: 夜班'"),
        "acc-owner");
    auto photo = bridge_json(owner, "upload_customer_photo",
                             R"({"customer_id":"c1","data":{"image_data":)"
                             R"("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=",)"
                             R"("created_by":"someone-else"}})");
    ASSERT_TRUE(photo.contains("id")) << photo;
    EXPECT_EQ(text_of("SELECT created_by FROM customer_photos"), "acc-owner");
    // The log's range is the two days joined as the log splits them.
    std::string today = today_text();
    auto logs = bridge_json(owner, "get_operation_logs",
                            R"({"start_date":")" + today + R"(","end_date":")" + today + "\"}");
    EXPECT_GT(logs["data"].size(), 0u) << logs;
    auto none = bridge_json(owner, "get_operation_logs",
                            R"({"start_date":"2000-01-01","end_date":"2000-01-02"})");
    EXPECT_EQ(none["data"].size(), 0u);
}

}  // namespace
}  // namespace pos::test
