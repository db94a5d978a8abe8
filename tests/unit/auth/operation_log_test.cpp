/*
 * Tests the operation log from both ends: rows are written through write_auth_operation_log and
 * append_operation_log, and read back through get_operation_logs with its filters and paging. The
 * reading tests share fill, which moves the fixed clock to chosen moments so that each row's
 * created_at is known. The failure tests then damage the table or block inserts on it, and check
 * that a reader or writer answers an error instead of a partial result or an exception.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/auth/operation_log.hpp"

namespace pos::commands::auth::testing {
namespace {

// Adds a known set of log rows and a shorthand for reading them. A test has to call fill itself,
// since the empty log is a case of its own.
class OperationLogTest : public AuthTest {
  protected:
    // Rows on 2024-04-30 .. 2024-06-01, one "login" and one "update" per day listed.
    void fill() {
        auto c = conn();
        // The moments sit on both edges of May: the last second before it, its first second, its
        // middle, its last second and the first second after it. A range over May must therefore
        // take three moments, which is six rows.
        const char* days[] = {"2024-04-30 23:59:59", "2024-05-01 00:00:00", "2024-05-15 12:00:00",
                              "2024-05-31 23:59:59", "2024-06-01 00:00:00"};
        for (const char* day : days) {
            // The writer takes no time argument; created_at follows the clock, so the clock is set
            // before each pair of rows.
            set_fixed_now(*parse_datetime(day, "%Y-%m-%d %H:%M:%S"));
            ASSERT_TRUE(
                write_auth_operation_log(c, "login", "auth", std::string("in ") + day, "ua-admin"));
            // The update rows have no operator but carry a target and extra data, while the login
            // rows have an operator and leave the rest at its defaults. The reading tests tell the
            // two kinds apart by this.
            ASSERT_TRUE(write_auth_operation_log(c, "update", "auth", std::string("up ") + day,
                                                 std::nullopt, "t-1", R"({"k":1})"));
        }
        set_fixed_now(std::nullopt);
    }
    Json logs(const Json& args) { return call_ok("get_operation_logs", args.dump()); }
};

TEST_F(OperationLogTest, AnEmptyLogAndTheDefaults) {
    // An empty log has 0 pages, not 1, although the page answered is still 1.
    EXPECT_EQ(*call("get_operation_logs"),
              R"({"data":[],"total":0,"page":1,"per_page":20,"total_pages":0})");
    fill();
    auto r = logs(Json::object());
    EXPECT_EQ(r["total"], 10);
    EXPECT_EQ(r["page"], 1);
    EXPECT_EQ(r["per_page"], 20);
    EXPECT_EQ(r["total_pages"], 1);
    ASSERT_EQ(r["data"].size(), 10u);
    EXPECT_EQ(r["data"][0]["created_at"], "2024-06-01 00:00:00");  // newest first
    EXPECT_EQ(r["data"][9]["created_at"], "2024-04-30 23:59:59");
    const Json& row = r["data"][0];
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
    // The order of the keys is checked on the raw reply, by comparing the positions at which they
    // first appear. A single row is asked for so that each key is found in the same row.
    auto raw = call("get_operation_logs", R"({"perPage":1})");
    EXPECT_NE(raw->find(R"("action_type":)"), std::string::npos);
    EXPECT_LT(raw->find(R"("id":)"), raw->find(R"("action_type":)"));
    EXPECT_LT(raw->find(R"("ip_address":)"), raw->find(R"("created_at":)"));
    for (const auto& l : r["data"]) {
        if (l["action_type"] == "update") {
            EXPECT_EQ(l["extra_data"], R"({"k":1})");
            EXPECT_EQ(l["target_id"], "t-1");
            EXPECT_TRUE(l["operator_id"].is_null());
        } else {
            // Extra data that was not given comes back as the text of an empty object, not as
            // null, unlike the operator's name and the address below.
            EXPECT_EQ(l["extra_data"], "{}");
            EXPECT_EQ(l["operator_id"], "ua-admin");
        }
        EXPECT_TRUE(l["operator_name"].is_null());
        EXPECT_TRUE(l["ip_address"].is_null());
        EXPECT_EQ(l["id"].get<std::string>().size(), 36u);
    }
}

TEST_F(OperationLogTest, FiltersAndPaging) {
    fill();
    // Expected results for the arguments against the ten rows of fill. A page below 1 becomes 1,
    // and perPage is held between 1 and 100. The page count rounds up: ten rows by 4 make 3 pages,
    // the last with 2 rows. A page past the end is answered as asked, with no rows. A dateRange
    // counts only with exactly two parts, so one or three parts leave all ten rows, while a space
    // after the comma makes the range match nothing.
    struct Case {
        Json args;
        std::int64_t total, page, per_page, total_pages;
        std::size_t rows;
    } cases[] = {
        {{{"page", 0}}, 10, 1, 20, 1, 10},
        {{{"page", -3}, {"perPage", 0}}, 10, 1, 1, 10, 1},
        {{{"perPage", -5}}, 10, 1, 1, 10, 1},
        {{{"perPage", 500}}, 10, 1, 100, 1, 10},
        {{{"page", 2}, {"perPage", 4}}, 10, 2, 4, 3, 4},
        {{{"page", 3}, {"perPage", 4}}, 10, 3, 4, 3, 2},
        {{{"page", 9}, {"perPage", 4}}, 10, 9, 4, 3, 0},
        {{{"actionType", ""}}, 10, 1, 20, 1, 10},
        {{{"actionType", "login"}}, 5, 1, 20, 1, 5},
        {{{"actionType", nullptr}, {"dateRange", nullptr}}, 10, 1, 20, 1, 10},
        {{{"dateRange", "2024-05-01,2024-05-31"}}, 6, 1, 20, 1, 6},
        {{{"dateRange", "2024-05-01,2024-05-31"},
          {"actionType", "update"},
          {"perPage", 2},
          {"page", 2}},
         3,
         2,
         2,
         2,
         1},
        {{{"dateRange", "2024-05-01"}}, 10, 1, 20, 1, 10},
        {{{"dateRange", "2024-05-01,2024-05-15,2024-05-31"}}, 10, 1, 20, 1, 10},
        {{{"dateRange", "2024-05-01, 2024-05-31"}}, 0, 1, 20, 0, 0},
        // The parts are bound as values, never spliced into the statement.
        {{{"dateRange", "x'); DROP TABLE operation_logs; --,y"}}, 0, 1, 20, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = logs(c.args);
        EXPECT_EQ(r["total"], c.total) << c.args.dump();
        EXPECT_EQ(r["page"], c.page) << c.args.dump();
        EXPECT_EQ(r["per_page"], c.per_page) << c.args.dump();
        EXPECT_EQ(r["total_pages"], c.total_pages) << c.args.dump();
        EXPECT_EQ(r["data"].size(), c.rows) << c.args.dump();
        // The key is looked for first because reading a missing key from a const Json with [] is
        // not allowed.
        if (c.args.contains("actionType") && c.args["actionType"] == "login") {
            for (const auto& l : r["data"]) EXPECT_EQ(l["action_type"], "login");
        }
    }
    // Pages do not overlap and together hold every row.
    std::set<std::string> seen;
    // Three pages of 4, 4 and 2 rows. Ten distinct ids in the set mean that no row was repeated
    // and none was left out.
    for (int p = 1; p <= 3; ++p) {
        Json page = logs(Json{{"page", p}, {"perPage", 4}});
        for (const auto& l : page["data"]) seen.insert(l["id"].get<std::string>());
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 10);
}

TEST_F(OperationLogTest, StorageFailuresFailTheWholeCall) {
    fill();
    exec(
        "UPDATE operation_logs SET extra_data = NULL WHERE description = 'up 2024-05-15 "
        "12:00:00'");
    // One unreadable row fails the whole page instead of being skipped. The login filter below
    // does not select that row, so the same damaged table still answers.
    EXPECT_EQ(call_err("get_operation_logs"),
              "Failed to collect logs: Invalid column type Null at index: 8, name: extra_data");
    EXPECT_EQ(logs({{"actionType", "login"}})["data"].size(), 5u);
    exec("DROP TABLE operation_logs");
    // The rows are counted before they are collected, so a missing table is reported as a failure
    // to count.
    EXPECT_EQ(call_err("get_operation_logs"),
              "Failed to count logs: 数据库操作失败：no such table: operation_logs");
    // The table is already gone, yet the bad argument is what gets reported: arguments are read
    // before the store is used.
    EXPECT_EQ(call_err("get_operation_logs", R"({"page":"1"})"),
              "invalid args `page` for command `get_operation_logs`: invalid type: string \"1\", "
              "expected i64");
}

// A failed append answers its failure, for the caller to pass on or to let go as best effort;
// nothing is thrown.
TEST_F(OperationLogTest, AFailedAppendIsAnswered) {
    auto c = conn();
    // The trigger leaves the table in place and refuses only inserts, so the append fails with a
    // reason the test can recognise in the error.
    ASSERT_TRUE(
        c.exec("CREATE TRIGGER no_log BEFORE INSERT ON operation_logs BEGIN SELECT "
               "RAISE(ABORT, 'log refused'); END"));
    auto refused =
        append_operation_log(c, {.action_type = "update", .module = "customer", .description = ""});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to write operation log: ")) << refused.error();
    EXPECT_NE(refused.error().find("log refused"), std::string::npos) << refused.error();
    ASSERT_TRUE(c.exec("DROP TRIGGER no_log"));
    ASSERT_TRUE(c.exec("DROP TABLE operation_logs"));
    EXPECT_FALSE(write_auth_operation_log(c, "login", "auth", "x"));
    best_effort(write_auth_operation_log(c, "login", "auth", "x"));
}

}  // namespace
}  // namespace pos::commands::auth::testing
