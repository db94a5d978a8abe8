// The staff rows on the bridge: the employee scope of check-in, check-out, attendance history
// and commissions for accounts linked and not linked to an employee, the device's own
// attendance, the reply forms of each row, the soft delete's answers and the commission-rate
// refusals that leave the store unchanged.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "lan/bridge_test_support.hpp"

namespace pos::test {
namespace {

class BridgeStaff : public BridgeFixture {
  protected:
    void SetUp() override {
        set_fixed_now(DateTime{2025, 3, 10, 9, 30, 0});
        BridgeFixture::SetUp();
        add_small_store();
        exec(
            "INSERT INTO products (id, name, category, type, price, is_active, sort_order, "
            "created_at, updated_at) VALUES ('s1', '面部护理', 'facial', 'service', 198, 1, 1, "
            "'2024-01-01', '2024-01-01');"
            "INSERT INTO orders (id, order_no, status, created_at) VALUES "
            "('o1', 'NO-1', 'completed', '2025-03-03 10:00:00');"
            "INSERT INTO order_items (id, order_id, type, item_id, item_name, price, subtotal, "
            "technician_id, commission_rate, commission_amount, created_at) VALUES "
            "('i1', 'o1', 'service', 's1', '面部护理', 198, 198, 'e2', 0.1, 19.8, "
            "'2025-03-03 10:00:00')");
    }
    void TearDown() override {
        BridgeFixture::TearDown();
        set_fixed_now(std::nullopt);
    }

    // A session of an account with the keys, linked to the employee when one is given.
    std::string session(const std::string& name, std::vector<std::string> keys,
                        const std::optional<std::string>& employee = std::nullopt) {
        keys.push_back("mobile.access");
        std::string id = add_account(name, "pw-" + name, keys);
        exec("UPDATE user_accounts SET employee_id = ?1 WHERE id = ?2", {employee, id});
        return login(name, "pw-" + name);
    }

    std::string attendance() {
        return text_of(
            "SELECT COUNT(*) || '/' || IFNULL(group_concat(employee_id || status || "
            "IFNULL(check_out_time, '-')), '') FROM attendance");
    }
    std::string rates() {
        return text_of(
            "SELECT COUNT(*) || '/' || IFNULL(group_concat(commission_rate), '') FROM "
            "service_commission_rates");
    }

    static Json denied(const char* message) { return {{"error", message}, {"success", false}}; }
};

TEST_F(BridgeStaff, EmployeeScopeOnItsFourRows) {
    std::string own = session("tech", {}, "e1");
    std::string none = session("plain", {});
    std::string attend = session("desk", {"employee.manage_attendance"});
    std::string salary = session("boss", {"employee.view_salary"});

    // Missing, blank and mistyped ids: 400 whoever asks, and nothing is written.
    for (const char* args :
         {R"({})", R"({"employee_id":""})", R"({"employee_id":"  "})", R"({"employee_id":5})",
          R"({"employee_id":5,"employeeId":"e1"})", R"({"employeeId":null})"})
        for (const char* name : {"check_in", "check_out", "get_employee_attendance_history",
                                 "get_employee_commissions"}) {
            SCOPED_TRACE(std::string(name) + " " + args);
            auto r = bridge(own, name, args);
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_EQ(json(r), denied("缺少员工ID"));
        }
    EXPECT_EQ(attendance(), "0/");

    // Another employee's data needs the row's key; the account's own needs none.
    struct Case {
        const std::string* token;
        const char* name;
        const char* employee;
        int status;
    };
    const Case cases[] = {
        {&own, "check_in", "e2", 403},
        {&own, "get_employee_attendance_history", "e2", 403},
        {&own, "get_employee_commissions", "e2", 403},
        {&none, "check_in", "e1", 403},
        {&salary, "check_in", "e2", 403},
        {&attend, "get_employee_commissions", "e2", 403},
        {&salary, "get_employee_attendance_history", "e2", 403},
        {&own, "get_employee_attendance_history", "e1", 200},
        {&own, "get_employee_commissions", "e1", 200},
        {&attend, "get_employee_attendance_history", "e2", 200},
        {&salary, "get_employee_commissions", "e2", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.employee);
        auto r = bridge(*c.token, c.name, Json{{"employee_id", c.employee}}.dump());
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status == 403) {
            EXPECT_EQ(json(r), denied("没有权限访问该员工数据"));
        }
    }
    EXPECT_EQ(attendance(), "0/");

    // Own check-in under either key, trimmed; 09:30 is after the default opening time.
    Json in = bridge_json(own, "check_in", R"({"employeeId":" e1 "})");
    EXPECT_EQ(in["employee_id"], "e1");
    EXPECT_EQ(in["status"], "late");
    EXPECT_EQ(in["date"], "2025-03-10");
    EXPECT_EQ(in["check_in_time"], "2025-03-10 09:30:00");
    // Sorted keys, as every record the bridge sends.
    EXPECT_EQ(in.begin().key(), "check_in_time");
    // A failure of the implementation: the {"error"} form with 200.
    EXPECT_EQ(bridge_json(own, "check_in", R"({"employee_id":"e1"})"),
              (Json{{"error", "今日已签到"}}));
    EXPECT_EQ(bridge_json(attend, "check_out", R"({"employee_id":"e2"})"),
              (Json{{"error", "未找到今日签到记录"}}));
    // The key lets the front desk check another employee in.
    EXPECT_EQ(bridge_json(attend, "check_in", R"({"employee_id":"e2"})")["employee_id"], "e2");
    // The late arrival leaving early stays late.
    EXPECT_EQ(bridge_json(own, "check_out", R"({"employee_id":"e1"})")["status"], "late");
    EXPECT_EQ(attendance(), "2/e1late2025-03-10 09:30:00,e2late-");

    Json history = bridge_json(own, "get_employee_attendance_history",
                               R"({"employee_id":"e1","month":"2025-03"})");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["employee_name"], "小王");

    // The dates a device sends are not read: the month up to today.
    Json commissions =
        bridge_json(salary, "get_employee_commissions",
                    R"({"employee_id":"e2","start_date":"2025-03-05","end_date":"2025-03-06"})");
    EXPECT_DOUBLE_EQ(commissions["month_commission"].get<double>(), 19.8);
    ASSERT_EQ(commissions["records"].size(), 1u);
    EXPECT_EQ(commissions["records"][0]["order_no"], "NO-1");
}

TEST_F(BridgeStaff, OwnAttendanceAndAbsenceMarks) {
    std::string own = session("tech", {}, "e1");
    std::string none = session("plain", {});
    std::string desk = session("desk", {"employee.manage_attendance"});

    EXPECT_EQ(bridge_json(none, "get_my_attendance_record"),
              (Json{{"error", "请使用员工账号登录后使用考勤签到功能"}}));
    EXPECT_EQ(bridge_json(own, "get_my_attendance_record"), Json(nullptr));

    // The count object, then nothing left to mark.
    EXPECT_EQ(bridge_json(desk, "auto_mark_absent"), (Json{{"count", 2}}));
    EXPECT_EQ(bridge_json(desk, "auto_mark_absent"), (Json{{"count", 0}}));
    Json mine = bridge_json(own, "get_my_attendance_record", R"({"date":"2025-03-10"})");
    EXPECT_EQ(mine["status"], "absent");
    EXPECT_EQ(mine["employee_id"], "e1");
    // Another day of the own employee: nothing.
    EXPECT_EQ(bridge_json(own, "get_my_attendance_record", R"({"date":"2025-03-09"})"),
              Json(nullptr));

    // The system's mark does not block the real day.
    Json in = bridge_json(own, "check_in", R"({"employee_id":"e1"})");
    EXPECT_EQ(in["id"], mine["id"]);
    EXPECT_EQ(in["status"], "late");

    Json summary = bridge_json(desk, "get_attendance_summary");
    EXPECT_EQ(summary, (Json{{"absent", 1},
                             {"checked_in", 1},
                             {"late", 1},
                             {"leave", 0},
                             {"not_checked_in", 0},
                             {"total_active", 2}}));
    Json records = bridge_json(desk, "get_attendance_records", R"({"date":"2025-03-10"})");
    ASSERT_EQ(records.size(), 2u);
}

TEST_F(BridgeStaff, EmployeeRecordsAndTheSoftDelete) {
    std::string hr =
        session("hr", {"employee.view", "employee.create", "employee.edit", "employee.delete"});

    Json created = bridge_json(
        hr, "create_employee",
        R"({"data":{"name":"小李","phone":"13900000003","role":"receptionist","canBook":false}})");
    EXPECT_EQ(created["name"], "小李");
    EXPECT_EQ(created["can_book"], false);
    // The record without "data": the whole argument object.
    EXPECT_EQ(bridge_json(hr, "create_employee", R"({"name":"小赵"})")["role"], "technician");
    // A record that does not convert calls nothing.
    std::string before = text_of("SELECT COUNT(*) || '' FROM employees");
    Json bad = bridge_json(hr, "create_employee", R"({"data":{"name":5}})");
    ASSERT_TRUE(bad.contains("error")) << bad;
    EXPECT_FALSE(bad.contains("success"));
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("参数解析失败: ")) << bad;
    EXPECT_EQ(text_of("SELECT COUNT(*) || '' FROM employees"), before);

    Json updated = bridge_json(hr, "update_employee",
                               Json{{"id", created["id"]}, {"data", {{"name", "李小姐"}}}}.dump());
    EXPECT_EQ(updated["name"], "李小姐");
    EXPECT_EQ(updated["phone"], "13900000003");

    Json listed = bridge_json(hr, "get_employees", R"({"role":"receptionist"})");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], created["id"]);

    // The soft delete: its own answers, and the local time.
    EXPECT_EQ(bridge_json(hr, "delete_employee", R"({"id":"nobody"})"),
              (Json{{"error", "employee not found"}, {"success", false}}));
    EXPECT_EQ(bridge_json(hr, "delete_employee", R"({})"),
              (Json{{"error", "employee not found"}, {"success", false}}));
    EXPECT_EQ(bridge_json(hr, "delete_employee", R"({"id":"e2"})"), (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT status || ' ' || updated_at FROM employees WHERE id = 'e2'"),
              "inactive 2025-03-10 09:30:00");
    EXPECT_EQ(bridge_json(hr, "delete_employee", R"({"id":"e2"})"), (Json{{"success", true}}));
    EXPECT_EQ(text_of("SELECT COUNT(*) || '' FROM employees WHERE id = 'e2'"), "1");
}

TEST_F(BridgeStaff, CommissionRatesAndTheirRefusals) {
    std::string services = session("svc", {"settings.services"});
    std::string salary = session("boss", {"employee.view_salary"});

    // The view key reads the rates and never writes them.
    Json listed = bridge_json(salary, "get_service_commission_rates");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["service_id"], "s1");
    auto r = bridge(salary, "set_service_commission_rate",
                    R"({"service_id":"s1","commission_rate":0.3})");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(json(r), denied("没有权限执行该操作"));
    EXPECT_EQ(rates(), "0/");

    EXPECT_EQ(bridge_json(services, "set_service_commission_rate",
                          R"({"service_id":"s1","commission_rate":0.15})"),
              (Json{{"data", true}, {"success", true}}));
    EXPECT_EQ(rates(), "1/0.15");
    EXPECT_EQ(bridge_json(services, "set_service_commission_rate",
                          R"({"service_id":"s1","rate":0.2,"commission_rate":0.9})"),
              (Json{{"data", true}, {"success", true}}));
    EXPECT_EQ(rates(), "1/0.2");

    // A rate that is missing or not a number no longer wipes the rate to 0.
    struct Case {
        const char* args;
        const char* error;
    };
    const Case refusals[] = {
        {R"({"service_id":"s1"})", "参数错误: 缺少 rate"},
        {R"({"service_id":"s1","rate":"0.2"})", "参数类型无效: rate"},
        {R"({"service_id":"s1","rate":null,"commission_rate":0.5})", "参数类型无效: rate"},
        {R"({"service_id":"s1","rate":1.5})", "Commission rate must be between 0 and 1"},
        {R"({"service_id":"nope","rate":0.5})", "Service not found"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(bridge_json(services, "set_service_commission_rate", c.args),
                  (Json{{"error", c.error}, {"success", false}}));
    }
    EXPECT_EQ(rates(), "1/0.2");

    Json one = bridge_json(services, "get_service_commission_rates", R"({"service_id":"s1"})");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0]["commission_rate"].get<double>(), 0.2);
    Json summary = bridge_json(salary, "get_commission_summary", R"({"month":"2025-03"})");
    EXPECT_DOUBLE_EQ(summary["total_service_commission"].get<double>(), 19.8);
}

}  // namespace
}  // namespace pos::test
