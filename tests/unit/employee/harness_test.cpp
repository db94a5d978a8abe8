/*
 * Drives the store through a separate harness run per moment of the day, each with its own fixed
 * clock, and checks the JSON answers. Commands go in as one line each and the answers come back in
 * the same order, so a test reads them by index. The runs share one home folder, so what an
 * earlier run stored, and what the fixture writes in between, is there for the next one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "staff_fixture.hpp"

namespace pos::test {
namespace {

class StaffHarness : public StaffStore {
  protected:
    // The variable belongs to the whole test process, so it is removed here; otherwise later tests
    // would inherit this test's clock.
    void TearDown() override {
        ::unsetenv("HARLUN_NOW");
        StaffStore::TearDown();
    }
    // One harness run at a fixed time; one answer per command line.
    std::vector<Json> run(const char* now, const std::vector<Json>& commands) {
        ::setenv("HARLUN_NOW", now, 1);
        // dump() without an indent writes no raw line breaks, so each command stays on one line.
        std::string script;
        for (const auto& c : commands) script += c.dump() + "\n";
        std::istringstream out(run_harness(home(), {"lines"}, script));
        std::vector<Json> answers;
        for (std::string line; std::getline(out, line);) answers.push_back(Json::parse(line));
        EXPECT_EQ(answers.size(), commands.size());
        return answers;
    }
};

// A working day through the harness binary: hire, arrive late, leave, mark the absent, pay.
TEST_F(StaffHarness, ADayAndAMonthThroughTheHarness) {
    auto created = run("2025-03-10 08:00:00",
                       {{{"cmd", "create_employee"},
                         {"args", {{"data", {{"name", "王丽"}, {"baseSalary", 4000}}}}}},
                        {{"cmd", "create_employee"}, {"args", {{"data", {{"name", "赵敏"}}}}}}});
    ASSERT_TRUE(created[0].contains("ok")) << created[0];
    const std::string id = created[0]["ok"]["id"];
    EXPECT_EQ(created[0]["ok"]["created_at"], "2025-03-10 08:00:00");

    // The order matters: the second check-in must meet the first, and marking the absent must find
    // only the other employee without a record, hence 1.
    auto morning =
        run("2025-03-10 09:05:00", {{{"cmd", "check_in"}, {"args", {{"employeeId", id}}}},
                                    {{"cmd", "check_in"}, {"args", {{"employeeId", id}}}},
                                    {{"cmd", "auto_mark_absent"}, {"args", Json::object()}},
                                    {{"cmd", "get_attendance_summary"}, {"args", Json::object()}}});
    EXPECT_EQ(morning[0]["ok"]["status"], "late");
    EXPECT_EQ(morning[1]["err"], "今日已签到");
    EXPECT_EQ(morning[2]["ok"], 1);
    EXPECT_EQ(morning[3]["ok"]["late"], 1);
    EXPECT_EQ(morning[3]["ok"]["absent"], 1);

    // Written straight into the store between two runs; the next run has to find it there.
    add_order("o1");
    add_item("i1", "o1", "service", id, 300, 45, "2025-03-10 15:00:00");
    auto evening =
        run("2025-03-10 21:10:00",
            {{{"cmd", "check_out"}, {"args", {{"employeeId", id}}}},
             {{"cmd", "generate_payroll"}, {"args", {{"month", "2025-03"}}}},
             {{"cmd", "get_employees"}, {"args", {{"status", "active"}}}},
             {{"cmd", "get_employee_attendance_history"}, {"args", {{"employeeId", id}}}}});
    // Arrived late: the mark outlives the long day.
    EXPECT_EQ(evening[0]["ok"]["status"], "late");
    // From 09:05 to 21:10 is 12 hours and 5 minutes.
    EXPECT_DOUBLE_EQ(evening[0]["ok"]["work_hours"].get<double>(), 12 + 5 / 60.0);
    ASSERT_EQ(evening[1]["ok"].size(), 2u);
    EXPECT_EQ(evening[1]["ok"][0]["employee_name"], "王丽");
    // Base salary 4000 plus the 45 commission of i1.
    EXPECT_EQ(evening[1]["ok"][0]["total_amount"], 4045.0);
    // Matched by id, so the order of the employee list does not matter.
    for (const auto& e : evening[2]["ok"]) {
        const bool served = e["id"] == id;
        EXPECT_EQ(e["monthly_commission"], served ? 45.0 : 0.0);
        EXPECT_EQ(e["monthly_orders"], served ? 1 : 0);
    }
    EXPECT_EQ(evening[3]["ok"][0]["check_out_time"], "2025-03-10 21:10:00");
}

}  // namespace
}  // namespace pos::test
