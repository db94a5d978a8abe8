// The auth family's answers byte for byte: key order, null against absent and the flag
// values, on a few rows that cover set and unset optionals.
#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

// Works on the answer text itself instead of parsed values, since the order of keys and the
// spelling of null are part of what is checked.
class RecordBytesTest : public AuthTest {
  protected:
    // Hands back the unparsed answer. A failed call is recorded as a test failure and gives an
    // empty string, so the test can go on to its search instead of reading a result that holds no
    // value.
    std::string raw(const std::string& name, const std::string& args = "{}") {
        auto r = call(name, args);
        EXPECT_TRUE(r) << name;
        return r ? *r : std::string();
    }
};

// Each list gets one record with its optionals set and one with them unset, or one value sent in
// several spellings, and the answer is then searched for the exact text of those records.
TEST_F(RecordBytesTest, ListsWriteEveryRecordInItsOwnOrder) {
    add_employee("e-1", "小王");
    // a-1 has its optional columns filled, while a-2 passes the word NULL, which has to come back
    // as a JSON null for role_id and employee_id. The sixth argument is the must_change_password
    // flag and the last one is created_at. The later date on a-1 matches its place before a-2 in
    // the expected text.
    add_account("a-1", "one", "employee", "role-manager", "e-1", 1, "2031-01-01 00:00:00");
    add_account("a-2", "two", "guest", "NULL", "NULL", 0, "2030-01-01 00:00:00");
    exec("UPDATE user_accounts SET last_login_at = '2031-02-02 10:00:00' WHERE id = 'a-1'");
    // l-1 fills every column and l-2 leaves the optional ones NULL. The action type zz is what the
    // query below filters on, which keeps the rows logged by the commands of this test out of the
    // answer. extra_data is stored as text and is answered as a quoted string with escaped quotes,
    // not as a nested object.
    exec(
        "INSERT INTO operation_logs (id, action_type, module, description, operator_id, "
        "operator_name, target_id, target_type, extra_data, ip_address, created_at) VALUES "
        "('l-1', 'zz', 'auth', '全部', 'a-1', '小王', 't-1', 'account', '{\"k\":1}', "
        "'127.0.0.1', '2031-01-01 00:00:01'), "
        "('l-2', 'zz', 'auth', '空', NULL, NULL, NULL, NULL, '{}', NULL, '2031-01-01 00:00:00')");
    std::string role = call_ok("admin_create_role", R"({"name":"夜班","description":"晚上"})");
    // The flags are sent in both accepted forms. The object for customer names two flags, and the
    // ones left out become false; the array for billing is read in the order view, create, edit,
    // delete, with null read as false, so it gives true, true, false, false.
    call_ok("admin_set_role_permissions",
            Json{{"roleId", role},
                 {"permissions",
                  {{"customer", {{"can_view", true}, {"can_edit", false}}},
                   {"billing", {true, true, false, nullptr}}}}}
                .dump());
    // The creation time is overwritten with a fixed one because the expected text has to name it
    // exactly.
    exec("UPDATE roles SET created_at = '2099-01-01 00:00:00' WHERE id = ?1", {role});

    struct Case {
        std::string command, args, expected;
    };
    // The expected texts are pieces of an answer, as the lists also hold seeded records. Where a
    // piece covers two records it also fixes that they are neighbours. The log piece starts at the
    // opening of data and ends at its closing bracket, so it allows those two rows and no others.
    const Case cases[] = {
        {"admin_get_user_accounts", "{}",
         R"({"id":"a-1","username":"one","account_type":"employee","employee_id":"e-1",)"
         R"("employee_name":"小王","role_id":"role-manager","role_name":"店长","is_active":true,)"
         R"("must_change_password":true,"last_login_at":"2031-02-02 10:00:00",)"
         R"("created_at":"2031-01-01 00:00:00"},)"
         R"({"id":"a-2","username":"two","account_type":"guest","employee_id":null,)"
         R"("employee_name":null,"role_id":null,"role_name":null,"is_active":true,)"
         R"("must_change_password":false,"last_login_at":null,"created_at":"2030-01-01 00:00:00"})"},
        {"get_operation_logs", R"({"actionType":"zz"})",
         R"({"data":[{"id":"l-1","action_type":"zz","module":"auth","description":"全部",)"
         R"("operator_id":"a-1","operator_name":"小王","target_id":"t-1","target_type":"account",)"
         R"("extra_data":"{\"k\":1}","ip_address":"127.0.0.1","created_at":"2031-01-01 00:00:01"},)"
         R"({"id":"l-2","action_type":"zz","module":"auth","description":"空","operator_id":null,)"
         R"("operator_name":null,"target_id":null,"target_type":null,"extra_data":"{}",)"
         R"("ip_address":null,"created_at":"2031-01-01 00:00:00"}],)"},
        {"admin_get_roles", "{}",
         R"({"id":")" + role +
             R"(","name":"夜班","description":"晚上","permissions":{)"
             R"("billing":{"can_view":true,"can_create":true,"can_edit":false,"can_delete":false},)"
             R"("customer":{"can_view":true,"can_create":false,"can_edit":false,"can_delete":false}},)"
             R"("is_system":false,"created_at":"2099-01-01 00:00:00"})"},
        {"admin_get_permission_tree", "{}",
         R"([{"module_id":"dashboard","module_label":"首页仪表盘","permissions":[)"
         R"({"key":"dashboard.view","label":"查看仪表盘"},)"
         R"({"key":"dashboard.view_revenue","label":"查看营业额"}]},{"module_id":"customer",)"},
        {"admin_get_account_permissions", R"({"accountId":"a-2"})",
         R"({"account_id":"a-2","permissions":[],"data_scopes":{"appointment_scope":"own",)"
         R"("customer_scope":"served","employee_scope":"own","order_scope":"own"}})"},
    };
    for (const auto& c : cases) {
        std::string got = raw(c.command, c.args);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.command << "\n" << got;
    }
}

// The two accounts complement each other: one has an employee but no role, two has a role but no
// employee, so each optional pair is seen both set and null.
TEST_F(RecordBytesTest, TheLoggedInUserIsWrittenInItsOwnOrder) {
    add_employee("e-1", "小王");
    add_account("a-1", "one", "employee", "NULL", "e-1", 1);
    add_account("a-2", "two", "employee", "role-manager");
    struct Case {
        std::string username, expected;
    };
    // The pieces stop where permissions or data_scopes begin, since their contents are not the
    // matter here. For two, the quote after the opening bracket still shows that the role gave at
    // least one key.
    const Case cases[] = {
        {"one",
         R"({"success":true,"message":"登录成功","user":{"id":"a-1","username":"one",)"
         R"("account_type":"employee","employee_id":"e-1","employee_name":"小王","role_id":null,)"
         R"("role_name":null,"must_change_password":true,"permissions":[],"data_scopes":{)"},
        {"two",
         R"("employee_id":null,"employee_name":null,"role_id":"role-manager","role_name":"店长",)"
         R"("must_change_password":false,"permissions":[")"},
    };
    for (const auto& c : cases) {
        std::string got =
            raw("pc_login", Json{{"username", c.username}, {"password", kPassword}}.dump());
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.username << "\n" << got;
        // The text of the current user must occur unchanged inside the login answer, so both
        // commands have to write the user record with the same keys in the same order.
        std::string current = raw("pc_get_current_user");
        EXPECT_NE(got.find(current), std::string::npos) << current;
        // Ends the session so that the next name logs in from the same state as the first.
        call_ok("pc_logout");
    }
}

}  // namespace
}  // namespace pos::commands::auth::testing
