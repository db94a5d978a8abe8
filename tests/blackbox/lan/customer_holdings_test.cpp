// A customer's balance and points over the bridge: create_customer and update_customer set
// them only for an account holding customer.adjust_balance, against every seeded role; a
// refusal stores nothing (no customer, no log row), and every change is logged with its
// operator and its old and new values.
#include <gtest/gtest.h>

#include "commands/customer/records.hpp"
#include "lan/bridge_test_support.hpp"
#include "record_array.hpp"

namespace pos::test {
namespace {

const Json kNoKey = {{"error", "无权调整余额或积分"}, {"success", false}};
const Json kDenied = {{"error", "没有权限执行该操作"}, {"success", false}};

class CustomerHoldings : public BridgeFixture {
  protected:
    struct Role {
        std::string label, account_id, token;
        bool adjusts = false;  // holds customer.adjust_balance
        bool creates = false;  // holds customer.create
        bool edits = false;    // holds customer.edit
    };

    void SetUp() override {
        BridgeFixture::SetUp();
        add_small_store();
        // The administrator's password as changed on the store PC.
        set_password("admin", "Adm1n!");
        exec("UPDATE user_accounts SET must_change_password = 0 WHERE username = 'admin'");
        roles_.push_back({"admin", text_of("SELECT id FROM user_accounts WHERE username = 'admin'"),
                          login("admin", "Adm1n!"), true, true, true});
        // The technician and the trainee serve c1 (e1's customer).
        for (auto [label, role, adjusts, creates, edits] :
             {std::tuple{"manager", "role-manager", true, true, true},
              std::tuple{"receptionist", "role-receptionist", false, true, true},
              std::tuple{"technician", "role-technician", false, true, false},
              std::tuple{"trainee", "role-trainee", false, false, false}}) {
            std::string id = add_role_account(label, role, "e1");
            roles_.push_back(
                {label, id, login(label, "pw-" + std::string(label)), adjusts, creates, edits});
        }
        hold(800, 100);
    }

    void hold(double balance, std::int64_t points) {
        exec("UPDATE customers SET balance = ?1, points = ?2 WHERE id = 'c1'", {balance, points});
    }

    // The customers and the operation log, every row.
    std::string store() { return snapshot({"customers", "operation_logs"}); }

    // The newest adjustment row of the log: operator id and name, description, extra data.
    std::string last_adjustment() {
        return text_of(
            "SELECT IFNULL(operator_id, 'NULL') || '|' || IFNULL(operator_name, 'NULL') || '|' "
            "|| target_id || '|' || description || '|' || extra_data FROM operation_logs WHERE "
            "action_type = 'adjust_balance' ORDER BY rowid DESC LIMIT 1");
    }
    std::int64_t adjustments() {
        return count("SELECT COUNT(*) FROM operation_logs WHERE action_type = 'adjust_balance'");
    }

    std::vector<Role> roles_;
};

TEST_F(CustomerHoldings, OnlyTheKeyChangesTheFiguresOnEveryRole) {
    struct Case {
        const char* name;
        std::string args;
        bool creates;        // create_customer (else update_customer of c1)
        const char* logged;  // the adjustment's description
        const char* extra;   // its extra data
        const char* after;   // c1's figures after an update, "balance:points"
    };
    const Case cases[] = {
        {"create_customer", R"({"data":{"name":"新客","balance":50000}})", true,
         "调整余额积分: 余额 0.00 → 50000.00", R"({"balance":{"new":50000.0,"old":0.0}})", ""},
        {"create_customer", R"({"data":{"name":"新客","points":9999}})", true,
         "调整余额积分: 积分 0 → 9999", R"({"points":{"new":9999,"old":0}})", ""},
        // The record at the top level stands for "data".
        {"create_customer", R"({"name":"新客","balance":0.01,"points":0})", true,
         "调整余额积分: 余额 0.00 → 0.01", R"({"balance":{"new":0.01,"old":0.0}})", ""},
        {"update_customer", R"({"id":"c1","data":{"balance":99999}})", false,
         "调整余额积分: 余额 800.00 → 99999.00", R"({"balance":{"new":99999.0,"old":800.0}})",
         "99999.0:100"},
        {"update_customer", R"({"id":"c1","data":{"points":9999,"balance":800.0}})", false,
         "调整余额积分: 积分 100 → 9999", R"({"points":{"new":9999,"old":100}})", "800.0:9999"},
        {"update_customer", R"({"id":"c1","balance":0,"points":0})", false,
         "调整余额积分: 余额 800.00 → 0.00，积分 100 → 0",
         R"({"balance":{"new":0.0,"old":800.0},"points":{"new":0,"old":100}})", "0.0:0"},
        // The array form of the record: points, then balance, in the record's order.
        {"update_customer",
         R"({"id":"c1","data":)" +
             array_form<commands::customer::CustomerData>(
                 {"null", "null", "null", "null", "null", "null", "101"}) +
             "}",
         false, "调整余额积分: 积分 100 → 101", R"({"points":{"new":101,"old":100}})", "800.0:101"},
    };
    for (const auto& role : roles_) {
        for (const auto& c : cases) {
            SCOPED_TRACE(role.label + " " + c.name + " " + c.args);
            hold(800, 100);
            const std::string before = store();
            const std::int64_t logged = adjustments();
            auto r = bridge(role.token, c.name, c.args);
            if (!(c.creates ? role.creates : role.edits)) {
                EXPECT_EQ(r.status, 403) << r.body;
                EXPECT_EQ(json(r), kDenied);
                EXPECT_EQ(store(), before);
                continue;
            }
            if (!role.adjusts) {
                EXPECT_EQ(r.status, 403) << r.body;
                EXPECT_EQ(json(r), kNoKey);
                EXPECT_EQ(store(), before);
                continue;
            }
            ASSERT_EQ(r.status, 200) << r.body;
            Json made = json(r);
            ASSERT_TRUE(made.contains("id")) << made;
            std::string target = c.creates ? made["id"].get<std::string>() : "c1";
            EXPECT_EQ(adjustments(), logged + 1);
            EXPECT_EQ(last_adjustment(), role.account_id + "|" + role.label + "|" + target + "|" +
                                             c.logged + "|" + c.extra);
            if (c.creates)
                exec("DELETE FROM customers WHERE id = ?1", {target});
            else
                EXPECT_EQ(text_of("SELECT balance || ':' || points FROM customers WHERE id = 'c1'"),
                          c.after);
        }
    }
}

TEST_F(CustomerHoldings, TheStoredFiguresPassWithoutTheKey) {
    const Role& desk = roles_[2];
    const Role& tech = roles_[3];
    ASSERT_EQ(desk.label, "receptionist");
    ASSERT_EQ(tech.label, "technician");
    struct Case {
        const Role& role;
        const char* name;
        const char* args;
    };
    const Case cases[] = {
        // A new customer's zeros.
        {tech, "create_customer", R"({"data":{"name":"零客","balance":0,"points":0}})"},
        {desk, "create_customer", R"({"name":"零客","balance":0.0})"},
        // The stored figures, also as another number of the same value.
        {desk, "update_customer",
         R"({"id":"c1","data":{"name":"林女士","balance":800,"points":100}})"},
        {desk, "update_customer", R"({"id":"c1","data":{"name":"林女士","balance":800.0}})"},
        {desk, "update_customer", R"({"id":"c1","name":"林女士","points":100})"},
        // With "data" given, figures at the top level are not the record's: the row ignores them.
        {desk, "update_customer", R"({"id":"c1","balance":99999,"data":{"name":"林女士"}})"},
        // Keys of other spellings are no figures of the record.
        {desk, "update_customer", R"({"id":"c1","data":{"name":"林女士","Balance":99999}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.label + " " + c.name + " " + c.args);
        auto r = bridge(c.role.token, c.name, c.args);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_FALSE(json(r).contains("error")) << r.body;
        EXPECT_EQ(text_of("SELECT balance || ':' || points FROM customers WHERE id = 'c1'"),
                  "800.0:100");
        EXPECT_EQ(adjustments(), 0);
    }
    EXPECT_EQ(text_of("SELECT name FROM customers WHERE id = 'c1'"), "林女士");
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = '零客' AND balance = 0 AND "
                    "points = 0"),
              2);
    // A record that does not read is the row's own answer, and stores nothing.
    const std::string before = store();
    auto bad = bridge(desk.token, "update_customer", R"({"id":"c1","data":{"balance":"99999"}})");
    EXPECT_EQ(bad.status, 200) << bad.body;
    EXPECT_TRUE(json(bad)["error"].get<std::string>().starts_with("参数解析失败: ")) << bad.body;
    EXPECT_EQ(store(), before);
}

}  // namespace
}  // namespace pos::test
