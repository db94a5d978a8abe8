// Every command name the bridge knows against the six seeded roles (the shared guest account
// through POST /api/auth/guest), over HTTP with {} arguments on a throw-away store, AI switched
// on against the fake AI service (a refused AI name never reaches it). The requirement of
// each name with {} arguments is read from the committed file of keys (below), not from the
// rows it checks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dispatch/dispatcher.hpp"
#include "fake_ai.hpp"
#include "lan/access/permissions.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/bridge_test_support.hpp"
#include "platform/config.hpp"

namespace pos::test {
namespace {

// The requirement of each name with {} arguments, grouped by key in the committed file that
// `pos-harness permissions` writes from the rows (permissions_gen_fresh keeps it so): "all: k1
// k2 = names" needs every key; "any: k1 k2 = names" one of them; "none: = names" a session
// alone; "staff: = names" a session of the staff (never the shared guest account). A reviewer
// reads a changed key as a diff of that file; this test holds the service to it.
std::string expected_text() {
    std::ifstream in(POS_PERMISSIONS_FILE);
    EXPECT_TRUE(in) << POS_PERMISSIONS_FILE;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Expected {
    bool any = false;
    std::vector<std::string> keys;
    bool staff = false;  // refused to the shared guest account whatever its keys
};

// Names whose requirement depends on the arguments: the arguments sent and the requirement
// they give, in the form of the file's lines.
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
    std::istringstream lines(expected_text());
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
    // The rows under test give keys to exactly these names.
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
