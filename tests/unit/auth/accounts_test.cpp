/*
 * Tests creating, listing, updating and deactivating user accounts through the admin commands.
 * Results are read back from the account list, from the tables and from the operation log, which
 * shows the oldest row first. Several counts rest on the base set-up having exactly two accounts,
 * ua-admin and ua-public, and an empty log. Where a time is compared, the clock is fixed before
 * the command runs.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"

namespace pos::commands::auth::testing {
namespace {

class AccountsTest : public AuthTest {
  protected:
    void SetUp() override {
        AuthTest::SetUp();
        // A real employee row is needed because the account's employee link is a foreign key.
        add_employee("e-1", "小美");
    }
    // Returns the id of the new account, which the command answers as a plain JSON string.
    std::string create(const Json& args) {
        return call_ok("admin_create_user_account", args.dump());
    }
};

TEST_F(AccountsTest, CreatedAccountsListNewestFirstWithNames) {
    // Fixing the clock makes created_at predictable, which the comparison of the full object below
    // needs.
    set_fixed_now(DateTime{2030, 1, 2, 3, 4, 5});
    std::string id = create({{"username", "mei"},
                             {"password", "pw-1-long"},
                             {"accountType", "employee"},
                             {"employeeId", "e-1"},
                             {"roleId", "role-technician"}});
    EXPECT_EQ(id.size(), 36u);
    auto list = call_ok("admin_get_user_accounts");
    // Two accounts from the base set-up plus the new one. The check stops the test before list[0]
    // could be read from a list that is too short.
    ASSERT_GE(list.size(), 3u);
    const Json& a = list[0];
    // The whole object is compared, so a field added to the answer fails the test as well. The
    // names of the employee and the role are not sent on creation; they are looked up through the
    // two ids.
    EXPECT_EQ(a, (Json{{"id", id},
                       {"username", "mei"},
                       {"account_type", "employee"},
                       {"employee_id", "e-1"},
                       {"employee_name", "小美"},
                       {"role_id", "role-technician"},
                       {"role_name", "美容师"},
                       {"is_active", true},
                       {"must_change_password", false},
                       {"last_login_at", nullptr},
                       {"created_at", "2030-01-02 03:04:05"}}));
    auto raw = call("admin_get_user_accounts");
    EXPECT_EQ(raw->find("password_hash"), std::string::npos);
    // $2b$ is the start of a bcrypt hash. Looking for it in the raw text finds a hash that is sent
    // under some other field name.
    EXPECT_EQ(raw->find("$2b$"), std::string::npos);
    EXPECT_EQ(login("mei", "pw-1-long")["success"], true);
    // A bare account lists with every link null.
    std::string bare =
        create({{"username", "bare"}, {"password", "p-long-1"}, {"accountType", "guest"}});
    // The account is searched by id because both new accounts have the same fixed created_at, so
    // their order in the list says nothing.
    for (const auto& row : call_ok("admin_get_user_accounts")) {
        if (row["id"] != bare) continue;
        for (auto k : {"employee_id", "employee_name", "role_id", "role_name"})
            EXPECT_TRUE(row[k].is_null()) << k;
    }
    auto logs = log_rows();
    // The first row belongs to mei, the first account created. The description carries the user
    // name, target_id the account id.
    EXPECT_EQ(logs[0]["action_type"], "create");
    EXPECT_EQ(logs[0]["description"], "创建用户账号: mei");
    EXPECT_EQ(logs[0]["target_id"], id);
}

TEST_F(AccountsTest, AnAccountMadeForAnEmployeeTakesTheTemplateOfItsPost) {
    // The post is the role column of the employee, and the template is the role_id the account
    // ends up with. Leaving roleId out lets the post choose; an admin post leads to no role.
    struct Case {
        const char* post;
        const char* chosen;  // the template picked in the form, if any
        Json role;           // the account's role after creation
    } cases[] = {
        {"technician", nullptr, "role-technician"},
        {"receptionist", nullptr, "role-receptionist"},
        {"manager", nullptr, "role-manager"},
        {"trainee", nullptr, "role-trainee"},
        {"admin", nullptr, nullptr},  // no template stands for an administrator
        {"technician", "role-receptionist", "role-receptionist"},  // a chosen one wins
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.post) + (c.chosen ? std::string(" / ") + c.chosen : ""));
        const std::string employee = "post-" + std::to_string(++n);
        add_employee(employee, "员工" + std::to_string(n));
        // add_employee is called without a post here, so the post is written afterwards, and
        // before the account is created, because creation reads it.
        exec("UPDATE employees SET role = ?1 WHERE id = ?2", {std::string(c.post), employee});
        Json args{{"username", "u" + std::to_string(n)},
                  {"password", "pw-123456"},
                  {"accountType", "employee"},
                  {"employeeId", employee}};
        // The field is left out altogether when nothing is chosen, as opposed to being sent as
        // null.
        if (c.chosen) args["roleId"] = c.chosen;
        std::string id = create(args);
        // The list is searched for the new id; accounts from earlier rounds are in it too.
        for (const auto& row : call_ok("admin_get_user_accounts")) {
            if (row["id"] == id) {
                EXPECT_EQ(row["role_id"], c.role);
            }
        }
    }
    // The template's keys are the account's: a new technician may log in from a phone.
    std::string id = create({{"username", "tech-keys"},
                             {"password", "pw-123456"},
                             {"accountType", "employee"},
                             {"employeeId", "post-1"}});
    // post-1 is the technician from the first round. It now has a second account, so one employee
    // may be linked to several. No keys were set on the account, so mobile.access can only come
    // from its role.
    auto keys = call_ok("admin_get_account_permissions", Json{{"accountId", id}}.dump());
    EXPECT_NE(keys.dump().find("mobile.access"), std::string::npos) << keys;
    // An account without an employee has no post and so no template.
    std::string bare =
        create({{"username", "no-post"}, {"password", "pw-123456"}, {"accountType", "employee"}});
    for (const auto& row : call_ok("admin_get_user_accounts")) {
        if (row["id"] == bare) {
            EXPECT_TRUE(row["role_id"].is_null());
        }
    }
}

TEST_F(AccountsTest, CreationErrors) {
    // Each failing case but the first uses a free user name, so the name check cannot hide the
    // error under test. A taken name and an empty password have messages of their own. The others
    // come from database constraints: "manager" is a post but no account type, and unknown
    // employees and roles break foreign keys.
    struct Case {
        Json args;
        std::string error_prefix;
    } cases[] = {
        {{{"username", "admin"}, {"password", "p-long-1"}, {"accountType", "employee"}},
         "用户名已存在"},
        {{{"username", "x1"}, {"password", "p-long-1"}, {"accountType", "manager"}},
         "创建用户失败: 数据库约束检查失败：CHECK constraint failed"},
        {{{"username", "x2"},
          {"password", "p-long-1"},
          {"accountType", "employee"},
          {"employeeId", "no-such"}},
         "创建用户失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {{{"username", "x3"},
          {"password", "p-long-1"},
          {"accountType", "employee"},
          {"roleId", "no-such"}},
         "创建用户失败: 数据库约束检查失败：FOREIGN KEY constraint failed"},
        {{{"username", "x4"}, {"password", ""}, {"accountType", "employee"}}, "密码不能为空"},
    };
    for (const auto& c : cases) {
        auto err = call_err("admin_create_user_account", c.args.dump());
        EXPECT_EQ(err.rfind(c.error_prefix, 0), 0u) << err;
    }
    // Only the two built-in accounts are left, and a refused creation is not logged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_accounts"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);
    // The name check is exact: another letter case is another name.
    create({{"username", "Admin"}, {"password", "p-long-1"}, {"accountType", "employee"}});
}

TEST_F(AccountsTest, UpdatesApplyTogetherOrNotAtAll) {
    // a-1 is the account being changed; a-2 is there to occupy the name "two".
    add_account("a-1", "one", "employee", "role-trainee");
    add_account("a-2", "two");
    // A taken user name: nothing changes, no log row.
    EXPECT_EQ(call_err("admin_update_user_account",
                       R"({"id":"a-1","username":"two","roleId":"role-manager"})")
                  .rfind("更新用户名失败: 数据库约束检查失败：UNIQUE constraint failed", 0),
              0u);
    // A good name and an unknown role: the name is not kept either.
    EXPECT_EQ(
        call_err("admin_update_user_account", R"({"id":"a-1","username":"uno","roleId":"no-such"})")
            .rfind("更新角色失败: 数据库约束检查失败：FOREIGN KEY constraint failed", 0),
        0u);
    // The start of each message names the field that failed, so a caller can tell a bad type from
    // a bad employee link.
    EXPECT_EQ(call_err("admin_update_user_account", R"({"id":"a-1","accountType":"boss"})")
                  .rfind("更新账号类型失败: ", 0),
              0u);
    EXPECT_EQ(call_err("admin_update_user_account", R"({"id":"a-1","employeeId":"nobody"})")
                  .rfind("更新员工关联失败: ", 0),
              0u);
    // After four refused updates a-1 still has its first name and role. The second one matters
    // most: "uno" was a valid name and had to be dropped with the bad role.
    EXPECT_EQ(text_of("SELECT username || '|' || role_id FROM user_accounts WHERE id = 'a-1'"),
              "one|role-trainee");
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);

    // Fixed only now, so the updated_at checked below belongs to the update that succeeds.
    set_fixed_now(DateTime{2031, 1, 1, 0, 0, 0});
    call_ok("admin_update_user_account",
            R"({"id":"a-1","username":"uno","accountType":"guest","employeeId":"e-1",)"
            R"("roleId":"role-manager","isActive":false})");
    // Joining with || gives null as soon as one column is null, so the expected text also proves
    // that every one of these columns is set.
    EXPECT_EQ(text_of("SELECT username || '|' || account_type || '|' || employee_id || '|' || "
                      "role_id || '|' || is_active || '|' || updated_at FROM user_accounts "
                      "WHERE id = 'a-1'"),
              "uno|guest|e-1|role-manager|0|2031-01-01 00:00:00");
    // Absent and null fields leave their columns alone; a link cannot be removed.
    call_ok("admin_update_user_account", R"({"id":"a-1","employeeId":null,"isActive":true})");
    // employeeId was sent as null, yet e-1 stays; isActive in the same call did take effect.
    EXPECT_EQ(text_of("SELECT employee_id || '|' || is_active FROM user_accounts WHERE id = "
                      "'a-1'"),
              "e-1|1");
    // Only an id, or an unknown id: success and one log row each.
    call_ok("admin_update_user_account", R"({"id":"a-1"})");
    // An update that finds no row is not treated as a failure, so ghost still gets its log entry.
    call_ok("admin_update_user_account", R"({"id":"ghost"})");
    auto logs = log_rows();
    // One row for each of the four successful calls; the four refused ones before them left none.
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[3]["description"], "更新用户账号: ghost");
    EXPECT_EQ(logs[3]["target_id"], "ghost");
    EXPECT_EQ(logs[0]["action_type"], "update");
}

TEST_F(AccountsTest, DeactivationRefusesTheNextLoginAndEndsDeviceSessions) {
    add_account("a-1", "one");
    // A device session that is active and tied to a-1, as it would be while a phone is logged in.
    exec(
        "INSERT INTO connected_devices (id, device_name, device_type, auth_token, "
        "user_account_id, connected_at, last_seen, status) VALUES ('d1', 'p', 'phone', 't', "
        "'a-1', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 'active')");
    call_ok("admin_update_user_account", R"({"id":"a-1","isActive":false})");
    // The password is the right one. The answer is the same as for a wrong one, so it does not
    // reveal that the account was switched off.
    EXPECT_EQ(call_err("pc_login", Json{{"username", "one"}, {"password", kPassword}}.dump()),
              "用户名或密码错误");
    // The device row is kept and marked disconnected, not deleted.
    EXPECT_EQ(text_of("SELECT status FROM connected_devices WHERE id = 'd1'"), "disconnected");
}

TEST_F(AccountsTest, AdministrativeRowsNameThePcSessionAsOperator) {
    add_account("a-boss", "boss", "admin");
    login_as("boss");
    // An update with only an id changes no field but is still logged, which is enough to see whom
    // the log names as operator.
    call_ok("admin_update_user_account", R"({"id":"ua-public"})");
    EXPECT_EQ(log_rows().back()["operator_id"], "a-boss");
    // Deactivating oneself still records who did it.
    call_ok("admin_update_user_account", R"({"id":"a-boss","isActive":false})");
    // Deactivation also ends the session of a-boss, as the next check shows. The operator
    // therefore has to be taken from the session before it is gone.
    EXPECT_EQ(log_rows().back()["operator_id"], "a-boss");
    EXPECT_TRUE(call_ok("pc_get_current_user").is_null());
}

TEST_F(AccountsTest, AnUnreadableRowFailsTheList) {
    // SQLite stores the blob as it is, so created_at of this one row cannot be read as text. The
    // whole list must fail and not silently leave ua-public out.
    exec("UPDATE user_accounts SET created_at = x'00' WHERE id = 'ua-public'");
    EXPECT_EQ(
        call_err("admin_get_user_accounts").rfind("读取用户数据失败: Invalid column type Blob", 0),
        0u);
}

}  // namespace
}  // namespace pos::commands::auth::testing
