/*
 * Runs the customer commands against a seeded database and checks their answers, their error texts
 * and the rows they leave behind. `CustomerList` covers reading: paging, filters, the JSON of a
 * record and rows that cannot be read. `CustomerWrites` covers create, update and delete, and
 * reads the operation log back through `log_rows` to see what each command recorded. Rows are
 * often inserted with direct SQL, so that a test can set states which the commands would refuse or
 * fill in differently.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "commands/customer/records.hpp"
#include "customer_fixture.hpp"
#include "record_array.hpp"

namespace pos::test {
namespace {

using commands::customer::Customer;
using commands::customer::CustomerData;

// Reading tests. Customers are listed with the newest `created_at` first, so the creation times
// given in each test decide the expected order.
class CustomerList : public CustomerStore {
  protected:
    // 25 customers c01..c25, c25 the newest.
    void add_many(int n) {
        std::string values;
        for (int i = 1; i <= n; ++i) {
            // The index doubles as the minute, which gives each row its own time and a fixed
            // order. It keeps `n` below 60.
            std::string at = fmt::format("2026-02-01 10:{:02}:00", i);
            values += fmt::format("{}('c{:02}', '客户{:02}', '2026-02-01', '{}', '{}')",
                                  i == 1 ? "" : ",", i, i, at, at);
        }
        // All rows go in with one statement; the comma is put before each group of values but the
        // first.
        exec("INSERT INTO customers (id, name, join_date, created_at, updated_at) VALUES " +
             values);
    }
};

TEST_F(CustomerList, PagingDefaultsClampsAndKeySpellings) {
    add_many(25);
    // Each case lists the arguments, then the page and size echoed back, the rows on the page, the
    // number of pages and the first id. With 25 customers, page 2 of 20 holds the remaining 5 and
    // starts at `c05`. The size is clamped to 1..100, while a page past the end is not pulled
    // back: it is echoed and gives no rows.
    struct Case {
        const char* args;
        std::int64_t page, per_page, rows, total_pages;
        const char* first;
    } cases[] = {
        {"{}", 1, 20, 20, 2, "c25"},
        {R"({"page":0})", 1, 20, 20, 2, "c25"},
        {R"({"page":-3})", 1, 20, 20, 2, "c25"},
        {R"({"page":1,"perPage":null})", 1, 20, 20, 2, "c25"},
        {R"({"page":2})", 2, 20, 5, 2, "c05"},
        {R"({"perPage":0})", 1, 1, 1, 25, "c25"},
        {R"({"perPage":-5})", 1, 1, 1, 25, "c25"},
        {R"({"perPage":500})", 1, 100, 25, 1, "c25"},
        {R"({"page":3,"perPage":10})", 3, 10, 5, 3, "c05"},
        {R"({"page":9})", 9, 20, 0, 2, ""},
        {R"({"page":9223372036854775807,"perPage":100})", 9223372036854775807, 100, 0, 1, ""},
        // Only the camelCase key is read: per_page leaves the default.
        {R"({"per_page":5,"member_level":"gold"})", 1, 20, 20, 2, "c25"},
        {R"({"search":""})", 1, 20, 20, 2, "c25"},
    };
    for (const auto& cs : cases) {
        Json j = call_ok("get_customers", cs.args);
        EXPECT_EQ(j["page"], cs.page) << cs.args;
        EXPECT_EQ(j["per_page"], cs.per_page) << cs.args;
        // The total counts all matching customers, so it stays 25 even on a page with no rows.
        EXPECT_EQ(j["total"], 25) << cs.args;
        EXPECT_EQ(j["total_pages"], cs.total_pages) << cs.args;
        ASSERT_EQ(j["data"].size(), static_cast<std::size_t>(cs.rows)) << cs.args;
        // On an empty page there is no first row to compare, and the case's empty id is not used.
        if (cs.rows > 0) {
            EXPECT_EQ(j["data"][0]["id"], cs.first) << cs.args;
        }
    }
}

TEST_F(CustomerList, TotalPagesRoundUpAndAnEmptyTableHasNone) {
    Json empty = call_ok("get_customers");
    // This text comes from the parsed answer, whose keys are sorted, so it says nothing about the
    // order in which the command wrote them. The raw answer is checked for that below.
    EXPECT_EQ(empty.dump(), R"({"data":[],"page":1,"per_page":20,"total":0,"total_pages":0})");
    add_many(40);
    // 40 rows at 20 a page are exactly 2 pages; the extra customer makes 41 and opens a third.
    EXPECT_EQ(call_ok("get_customers")["total_pages"], 2);
    add_customer("extra", "多一位", "2026-03-01 00:00:00");
    EXPECT_EQ(call_ok("get_customers")["total_pages"], 3);
    // The envelope keeps its member order.
    auto text = call("get_customers", R"({"perPage":1})");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with(R"({"data":[{"id":"extra",)")) << *text;
    EXPECT_TRUE(text->ends_with(R"(],"total":41,"page":1,"per_page":1,"total_pages":41})"))
        << *text;
}

TEST_F(CustomerList, WrongArgumentTypesFailBeforeAnyWork) {
    // In the first case both `page` and `tag` have the wrong type and only `page` is reported.
    // Each message names the argument by its camelCase key and ends with the decoder's own text.
    // `2.0` is refused for an integer even though it is whole.
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"page":"2","tag":5})",
         "invalid args `page` for command `get_customers`: invalid type: string \"2\", expected "
         "i64"},
        {R"({"perPage":2.0})",
         "invalid args `perPage` for command `get_customers`: invalid type: floating point `2.0`, "
         "expected i64"},
        {R"({"search":5})",
         "invalid args `search` for command `get_customers`: invalid type: integer `5`, expected a "
         "string"},
        {R"({"memberLevel":true})",
         "invalid args `memberLevel` for command `get_customers`: invalid type: boolean `true`, "
         "expected a string"},
    };
    for (const auto& cs : cases) EXPECT_EQ(call_err("get_customers", cs.args), cs.error);
    EXPECT_EQ(call_err("get_customer", R"({"id":42})"),
              "invalid args `id` for command `get_customer`: invalid type: integer `42`, expected "
              "a string");
    // A required key that is absent has its own wording, different from a key with a wrong type.
    EXPECT_EQ(call_err("get_customer", "{}"),
              "invalid args `id` for command `get_customer`: command get_customer missing required "
              "key id");
}

TEST_F(CustomerList, SearchLevelAndTagFilters) {
    // The ids are single letters with rising creation times, so a result listed newest first reads
    // backwards, as in `edcba`.
    add_customer("a", "王丽", "2026-01-01 10:00:01",
                 "phone = '13812345678', member_level = 'gold'");
    add_customer("b", "张138", "2026-01-01 10:00:02");  // NULL phone, matches by name
    add_customer("c", "李娜", "2026-01-01 10:00:03", "phone = '13900001111'");
    add_customer("d", "Anna_B", "2026-01-01 10:00:04", "member_level = 'gold'");
    add_customer("e", "AnnaXB", "2026-01-01 10:00:05", "phone = '100%'");
    exec(
        "INSERT INTO customer_tags (id, customer_id, tag_id, created_at) VALUES "
        "('ct1', 'c', 'tag_default_1', '2026-01-01 00:00:00'), "
        "('ct2', 'd', 'tag_default_1', '2026-01-01 00:00:00'), "
        "('ct3', 'd', 'tag_default_2', '2026-01-01 00:00:00')");
    // Joins the ids in the order returned. As each id is one letter, the length of the text is
    // also the number of rows, which is compared with `total`; this holds as long as the matches
    // fit on the default page.
    auto ids = [&](const std::string& args) {
        Json j = call_ok("get_customers", args);
        std::string out;
        for (const auto& c : j["data"]) out += c["id"].get<std::string>();
        EXPECT_EQ(j["total"], out.size()) << args;
        return out;
    };
    // Search looks at name and phone, level and tag must match too when given, and filters combine
    // with "and". Tags are given by name, while the rows above link them by id. An empty tag
    // filters nothing, but a search of one space does and finds no one here.
    struct Case {
        const char* args;
        const char* ids;
    } cases[] = {
        {R"({"search":"138"})", "ba"},
        {R"({"search":"anna"})", "ed"},  // LIKE folds ASCII case
        {R"({"search":"a_b"})", "d"},    // "_" typed in the search is itself
        {R"({"search":"%"})", "e"},
        {R"({"search":" "})", ""},  // a text of spaces is a filter
        {R"({"memberLevel":"gold"})", "da"},
        {R"({"memberLevel":"金卡会员"})", ""},
        {R"({"search":"Anna","memberLevel":"gold"})", "d"},
        {R"({"tag":"VIP"})", "dc"},
        {R"({"tag":"新客","memberLevel":"gold","search":"B"})", "d"},
        {R"({"tag":"老客"})", ""},
        {R"({"tag":""})", "edcba"},
    };
    for (const auto& cs : cases) EXPECT_EQ(ids(cs.args), cs.ids) << cs.args;
}

TEST_F(CustomerList, RecordJsonKeepsEveryKeyInOrder) {
    // The balance is stored from the whole number 5 and must still come out as `5.0`.
    add_customer("x1", "林", "2026-01-02 09:00:00", "balance = 5, total_spending = 12.5");
    exec("UPDATE customers SET memory_bank = NULL, ai_tags = NULL WHERE id = 'x1'");
    auto text = call("get_customer", R"({"id":"x1"})");
    ASSERT_TRUE(text) << text.error();
    // The whole text is compared, not the parsed value, so the order of the keys, explicit nulls
    // and number formats are all fixed. `tags` and `preferences` are strings that contain JSON,
    // not nested arrays or objects.
    EXPECT_EQ(*text,
              R"({"id":"x1","name":"林","phone":null,"gender":null,"birthday":null,"avatar":null,)"
              R"("member_level":"normal","points":0,"balance":5.0,"join_date":"2026-01-02",)"
              R"("tags":"[]","personality_tags":"[]","allergy_history":"",)"
              R"("preferred_technician":null,"preferences":"{}","notes":"","total_spending":12.5,)"
              R"("visit_count":0,"last_visit":null,"memory_bank":null,"ai_tags":null,)"
              R"("created_at":"2026-01-02 09:00:00","updated_at":"2026-01-02 09:00:00"})");
    // A missing row is an error with the database layer's text after the prefix, not a null
    // answer.
    EXPECT_EQ(call_err("get_customer", R"({"id":"nobody"})"),
              "Customer not found: Query returned no rows");
}

TEST_F(CustomerList, UnreadableRowsFailWithTheDatabaseLayerText) {
    add_customer("ok", "好", "2026-01-01 10:00:00", "birthday = '1990-01-01'");
    // SQLite keeps a value of another type when the column's type cannot hold it, so such rows can
    // exist. The index is the column's place in the select, counted from 0, and with two bad
    // columns the lower index is reported. For `updated_at` the index is taken from the record's
    // field list.
    struct Case {
        const char* set;
        std::string error;
    } cases[] = {
        {"tags = NULL", "Invalid column type Null at index: 10, name: tags"},
        {"tags = NULL, preferences = NULL", "Invalid column type Null at index: 10, name: tags"},
        {"points = 12.5", "Invalid column type Real at index: 7, name: points"},
        {"phone = x'00ff'", "Invalid column type Blob at index: 2, name: phone"},
        {"notes = x'01'", "Invalid column type Blob at index: 15, name: notes"},
        {"visit_count = 'x'", "Invalid column type Text at index: 17, name: visit_count"},
        {"updated_at = x'01'",
         fmt::format("Invalid column type Blob at index: {}, name: updated_at",
                     field_index<Customer>("updated_at"))},
    };
    for (const auto& cs : cases) {
        // The later creation time puts the bad row ahead of `ok`. The birthday makes it appear
        // among the reminders too.
        add_customer("bad", "坏", "2026-01-02 10:00:00",
                     std::string(cs.set) + ", birthday = '1990-01-01'");
        EXPECT_EQ(call_err("get_customer", R"({"id":"bad"})"),
                  std::string("Customer not found: ") + cs.error);
        // One unreadable row fails the whole page; it is not left out silently.
        EXPECT_EQ(call_err("get_customers"),
                  std::string("Failed to collect customers: ") + cs.error);
        // 400 days is more than a year, so the birthday falls inside the range whatever the
        // current date is.
        EXPECT_EQ(call_err("get_birthday_reminders", R"({"daysAhead":400})"),
                  std::string("Failed to collect birthday reminders: ") + cs.error);
        // A page without the bad row still reads.
        EXPECT_EQ(call_ok("get_customers", R"({"page":2,"perPage":1})")["data"][0]["id"], "ok");
        // The next case inserts the same id again, so the row has to go first.
        exec("DELETE FROM customers WHERE id = 'bad'");
    }
    // Optional texts: NULL is null, an empty text stays an empty text.
    exec("UPDATE customers SET memory_bank = NULL, ai_tags = '' WHERE id = 'ok'");
    // Reads the row back to show that null and the empty text stay apart on the way out.
    Json ok = call_ok("get_customer", R"({"id":"ok"})");
    EXPECT_TRUE(ok["memory_bank"].is_null());
    EXPECT_EQ(ok["ai_tags"], "");
}

class CustomerWrites : public CustomerStore {
  protected:
    // The customer rows of the operation log for one target, oldest first.
    std::vector<std::string> log_rows(const std::string& target) {
        auto c = conn();
        // With a fixed clock several rows share one `created_at`; `rowid` then keeps them in the
        // order they were written.
        auto rows = c.query_list(
            "SELECT action_type, module, description, operator_id, operator_name, target_type, "
            "extra_data, ip_address FROM operation_logs WHERE target_id = ?1 ORDER BY created_at, "
            "rowid",
            {target}, [](const db::Row& r) -> Result<std::string> {
                std::string s;
                // The eight columns are joined with `|` and a null is written as `NULL`, so a
                // whole log row can be compared as one string, such as
                // `delete|customer|删除客户|NULL|NULL|customer|{}|NULL`.
                for (int i = 0; i < 8; ++i) {
                    auto v = POS_TRY(r.opt_text(i));
                    s += (i ? "|" : "") + v.value_or("NULL");
                }
                return s;
            });
        EXPECT_TRUE(rows) << rows.error();
        // A failed query is recorded as a test failure above, and the empty list lets the caller
        // go on without dereferencing an error.
        return rows ? *rows : std::vector<std::string>{};
    }
};

TEST_F(CustomerWrites, CreateFillsDefaultsAndLogs) {
    // Fixes the clock so that the join date and both timestamps can be compared exactly.
    fix_now("2026-05-10 14:30:00");
    // `memory_bank` and `ai_tags` are sent here but the new customer has both empty: creating does
    // not take them, whereas an update does.
    Json c =
        call_ok("create_customer", R"({"data":{"name":"顾客","memory_bank":"记","ai_tags":"标"}})");
    std::string id = c["id"];
    // The id is generated, so only its length is checked before it is put into the expected
    // record.
    EXPECT_EQ(id.size(), 36u);
    Json expected = {{"id", id},
                     {"name", "顾客"},
                     {"phone", nullptr},
                     {"gender", nullptr},
                     {"birthday", nullptr},
                     {"avatar", nullptr},
                     {"member_level", "normal"},
                     {"points", 0},
                     {"balance", 0.0},
                     {"join_date", "2026-05-10"},
                     {"tags", "[]"},
                     {"personality_tags", "[]"},
                     {"allergy_history", ""},
                     {"preferred_technician", nullptr},
                     {"preferences", "{}"},
                     {"notes", ""},
                     {"total_spending", 0.0},
                     {"visit_count", 0},
                     {"last_visit", nullptr},
                     {"memory_bank", ""},
                     {"ai_tags", ""},
                     {"created_at", "2026-05-10 14:30:00"},
                     {"updated_at", "2026-05-10 14:30:00"}};
    EXPECT_EQ(c, expected);
    EXPECT_EQ(log_rows(id),
              std::vector<std::string>{"create|customer|新增客户|NULL|NULL|customer|{}|NULL"});

    // The same argument can be sent as an array, with values in the field order of `CustomerData`.
    // The balance goes in as the integer 12 and has to come back as a floating-point number.
    Json full = call_ok("create_customer",
                        R"({"data":)" +
                            array_form<CustomerData>(
                                {R"("王丽")", R"("13800000000")", R"("female")", R"("1990-05-12")",
                                 "null", R"("gold")", "120", "12", R"("[\"VIP\"]")", R"("[]")",
                                 R"("花粉")", "null", R"("{}")", R"("常客")"}) +
                            "}");
    EXPECT_EQ(full["name"], "王丽");
    EXPECT_EQ(full["member_level"], "gold");
    EXPECT_EQ(full["points"], 120);
    EXPECT_TRUE(full["balance"].is_number_float());
    EXPECT_EQ(full["balance"], 12.0);
    EXPECT_EQ(full["tags"], R"(["VIP"])");
}

TEST_F(CustomerWrites, CreateRefusedByTheTableStoresAndLogsNothing) {
    // Both values have the right JSON type, so they pass decoding and are refused by a CHECK
    // constraint of the table, whose text follows the command's prefix.
    for (const char* data :
         {R"({"name":"顾客","member_level":"vip"})", R"({"name":"顾客","gender":"f"})"}) {
        std::string err = call_err("create_customer", std::string(R"({"data":)") + data + "}");
        EXPECT_TRUE(err.starts_with(
            "Failed to create customer: 数据库约束检查失败：CHECK constraint failed"))
            << err;
    }
    // A wrong type is caught earlier, when the arguments are decoded, and so has a different
    // message.
    EXPECT_EQ(call_err("create_customer", R"({"data":{"name":"顾客","points":12.5}})"),
              "invalid args `data` for command `create_customer`: invalid type: floating point "
              "`12.5`, expected i64");
    // Neither kind of failure may leave a customer or a log row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE module = 'customer'"), 0);
}

TEST_F(CustomerWrites, UpdateSetsOnlyGivenFields) {
    add_customer("u1", "原名", "2026-01-01 10:00:00",
                 "phone = '13811112222', notes = '旧备注', memory_bank = '旧记忆'");
    fix_now("2026-06-01 08:00:00");
    // The cases run one after another on the same customer, so each starts from what the earlier
    // ones stored. An empty `name` leaves the old one, while an empty `phone` is stored; a null
    // leaves the field as it is.
    struct Case {
        const char* data;
        const char* field;
        Json value;
    } cases[] = {
        {"{}", "name", "原名"},
        {R"({"name":""})", "name", "原名"},
        {R"({"name":"新名"})", "name", "新名"},
        {R"({"phone":""})", "phone", ""},
        {R"({"notes":null})", "notes", "旧备注"},
        {R"({"memory_bank":"新记忆"})", "memory_bank", "新记忆"},
        {R"({"ai_tags":"分析"})", "ai_tags", "分析"},
        {R"({"points":5,"balance":3})", "points", 5},
        {R"({"member_level":"diamond"})", "member_level", "diamond"},
    };
    for (const auto& cs : cases) {
        Json before = call_ok("get_customer", R"({"id":"u1"})");
        Json after =
            call_ok("update_customer", std::string(R"({"id":"u1","data":)") + cs.data + "}");
        EXPECT_EQ(after[cs.field], cs.value) << cs.data;
        // The update time moves even for `{}`, where no field is given.
        EXPECT_EQ(after["updated_at"], "2026-06-01 08:00:00");
        // Nothing but the given field (and the update time) changed.
        for (const auto& [k, v] : before.items()) {
            // Skips the keys that the case itself sent, found by searching its text, so `balance`
            // is not compared in the case that sets points and balance together.
            if (k == cs.field || k == "updated_at" ||
                (std::string(cs.data).find(k) != std::string::npos))
                continue;
            EXPECT_EQ(after[k], v) << cs.data << " " << k;
        }
    }
    // One row per update, and the changed points and balance have a row of their own.
    EXPECT_EQ(log_rows("u1").size(), std::size(cases) + 1);
    EXPECT_EQ(log_rows("u1")[0], "update|customer|更新客户信息|NULL|NULL|customer|{}|NULL");
}

// A change of the balance or the points on the desktop is the PC session's: its row names the
// account and both figures' old and new values; a figure sent back as stored is no change.
TEST_F(CustomerWrites, HoldingsChangesAreLoggedWithOperatorAndValues) {
    // The session row ties the desktop to an account; its id and name are what the adjustment rows
    // below must carry.
    exec(
        "INSERT INTO pc_sessions (id, user_account_id, logged_in_at, last_activity_at) VALUES "
        "('pc_session', 'ua-admin', '2026-01-01 00:00:00', '2026-01-01 00:00:00')");
    const std::string adjusted = "adjust_balance|customer|调整余额积分: ";
    const std::string by_admin = "|ua-admin|admin|customer|";
    // Opening with a balance counts as a change from 0, so creating this customer writes two rows:
    // first the creation without an operator, then the adjustment with one.
    std::string id = call_ok("create_customer", R"({"data":{"name":"储值","balance":500}})")["id"];
    EXPECT_EQ(log_rows(id),
              (std::vector<std::string>{"create|customer|新增客户|NULL|NULL|customer|{}|NULL",
                                        adjusted + "余额 0.00 → 500.00" + by_admin +
                                            R"({"balance":{"new":500.0,"old":0.0}}|NULL)"}));
    // Zeros on a new customer change nothing.
    std::string zero =
        call_ok("create_customer", R"({"data":{"name":"零","balance":0,"points":0}})")["id"];
    EXPECT_EQ(log_rows(zero).size(), 1u);

    // The figures run on from case to case: the balance goes 500, 800, 99999.5 and the points 0,
    // 30, 10. A figure equal to the stored one is left out of the text, so the second case
    // mentions only the balance.
    struct Case {
        const char* data;
        const char* logged;  // the adjustment's text, "" for none
    } cases[] = {
        {R"({"balance":500.0,"points":0})", ""},
        {R"({"balance":800,"points":0})", "余额 500.00 → 800.00"},
        {R"({"points":30})", "积分 0 → 30"},
        {R"({"balance":99999.5,"points":10})", "余额 800.00 → 99999.50，积分 30 → 10"},
        {R"({"notes":"只改备注"})", ""},
    };
    for (const auto& c : cases) {
        std::size_t before = log_rows(id).size();
        call_ok("update_customer", std::string(R"({"id":")") + id + R"(","data":)" + c.data + "}");
        auto rows = log_rows(id);
        // Each update adds its general row, and a second one only when a figure really changed. An
        // empty `logged` text, tested by its first character, stands for no second row.
        ASSERT_EQ(rows.size(), before + (*c.logged ? 2 : 1)) << c.data;
        EXPECT_EQ(rows[before], "update|customer|更新客户信息|NULL|NULL|customer|{}|NULL");
        if (*c.logged) {
            EXPECT_TRUE(rows.back().starts_with(adjusted + c.logged + by_admin)) << rows.back();
        }
    }
    // The last case sent only notes, so the figures of the case before it must still be stored.
    EXPECT_EQ(text_of("SELECT balance || '/' || points FROM customers WHERE id = ?1", {id}),
              "99999.5/10");
    // Without a PC session the change names nobody.
    exec("DELETE FROM pc_sessions");
    // The change is still stored and logged; only the operator's id and name are null.
    call_ok("update_customer", std::string(R"({"id":")") + id + R"(","data":{"points":1}})");
    EXPECT_TRUE(log_rows(id).back().starts_with(adjusted + "积分 10 → 1|NULL|NULL|customer|"))
        << log_rows(id).back();
}

// A change of the balance or the points goes with its row of the log: when the row cannot be
// written the change is not stored either. The customer's other rows are best effort.
TEST_F(CustomerWrites, HoldingsChangeFailsWithItsLogRow) {
    add_customer("h1", "储值", "2026-01-01 10:00:00", "balance = 100, points = 7");
    // The trigger makes each insert into the log fail, which stands for a log that cannot be
    // written while the customer table still can.
    exec(
        "CREATE TRIGGER no_log BEFORE INSERT ON operation_logs BEGIN SELECT RAISE(ABORT, "
        "'log refused'); END");
    // Balance, points and notes are read as one text, so a partial change of any of them shows.
    // The starting state reads `100.0/7/` with empty notes.
    const std::string held =
        "SELECT balance || '/' || points || '/' || notes FROM customers "
        "WHERE id = 'h1'";
    // The third case also changes the notes. They must be rolled back with the figures, since the
    // update is stored as a whole or not at all.
    for (const char* data :
         {R"({"balance":800})", R"({"points":30})", R"({"balance":900,"points":1,"notes":"改"})"}) {
        std::string err =
            call_err("update_customer", std::string(R"({"id":"h1","data":)") + data + "}");
        EXPECT_TRUE(err.starts_with("Failed to update customer: ")) << err;
        // The trigger's own message has to reach the caller, which shows that the refusal came
        // from the log and not from the customer table.
        EXPECT_NE(err.find("log refused"), std::string::npos) << err;
        EXPECT_EQ(text_of(held), "100.0/7/") << data;
    }
    // A new customer's opening balance is refused with its row, and no customer is left.
    for (const char* data : {R"({"name":"开卡","balance":500})", R"({"name":"开卡","points":5})"}) {
        std::string err = call_err("create_customer", std::string(R"({"data":)") + data + "}");
        EXPECT_TRUE(err.starts_with("Failed to create customer: ")) << err;
        EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = '开卡'"), 0) << data;
    }
    // Without money the edit and the new customer stand without their rows.
    call_ok("update_customer", R"({"id":"h1","data":{"notes":"只改备注","balance":100}})");
    // The balance of 100 sent along equals the stored one, so no adjustment row is needed and the
    // new notes are kept.
    EXPECT_EQ(text_of(held), "100.0/7/只改备注");
    call_ok("create_customer", R"({"data":{"name":"无储值"}})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = '无储值'"), 1);
    // The trigger refused the general rows of both commands, and yet both commands succeeded.
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs"), 0);

    // With the log writable again, the same change is stored with its row.
    exec("DROP TRIGGER no_log");
    // The trigger is gone, so the same call that failed first now goes through, starting from the
    // unchanged balance of 100.
    call_ok("update_customer", R"({"id":"h1","data":{"balance":800}})");
    EXPECT_EQ(text_of(held), "800.0/7/只改备注");
    EXPECT_TRUE(
        log_rows("h1").back().starts_with("adjust_balance|customer|调整余额积分: 余额 "
                                          "100.00 → 800.00"))
        << log_rows("h1").back();
}

TEST_F(CustomerWrites, UpdateFailuresAndUnknownIds) {
    add_customer("u2", "某", "2026-01-01 10:00:00");
    std::string err = call_err("update_customer", R"({"id":"u2","data":{"gender":"f"}})");
    EXPECT_TRUE(
        err.starts_with("Failed to update customer: 数据库约束检查失败：CHECK constraint failed"))
        << err;
    // The refused update must not have left its general log row.
    EXPECT_TRUE(log_rows("u2").empty());
    // An unknown id changes nothing and logs nothing.
    EXPECT_EQ(call_err("update_customer", R"({"id":"ghost","data":{"name":"x"}})"),
              "Customer not found: Query returned no rows");
    EXPECT_TRUE(log_rows("ghost").empty());
    // `data` is missing too, but `id` is read first and is the one reported.
    EXPECT_EQ(call_err("update_customer", "{}"),
              "invalid args `id` for command `update_customer`: command update_customer missing "
              "required key id");
    EXPECT_EQ(call_err("update_customer", R"({"id":"u2","data":"x"})"),
              "invalid args `data` for command `update_customer`: invalid type: string \"x\", "
              "expected struct CustomerData");
}

TEST_F(CustomerWrites, DeleteRefusesLinkedRowsAndLogsOnlySuccess) {
    add_customer("d1", "甲");
    add_customer("d2", "乙");
    // The two customers are held by different tables: `d1` by an appointment and `d2` by an order.
    // The order is voided and still prevents the deletion.
    exec(
        "INSERT INTO appointments (id, customer_id, appointment_time, created_at) VALUES "
        "('ap1', 'd1', '2026-06-01 10:00', '2026-05-01 10:00:00')");
    exec(
        "INSERT INTO orders (id, order_no, customer_id, status, created_at) VALUES "
        "('o1', 'NO1', 'd2', 'voided', '2026-05-01 10:00:00')");
    // One text serves both kinds of link, so the message does not tell which table holds the
    // customer. An unknown id gets its own message.
    const char* refusal = "无法删除该客户，可能存在关联的预约或跟进记录。请先删除关联数据后再试。";
    EXPECT_EQ(call_err("delete_customer", R"({"id":"d1"})"), refusal);
    EXPECT_EQ(call_err("delete_customer", R"({"id":"d2"})"), refusal);
    EXPECT_EQ(call_err("delete_customer", R"({"id":"nobody"})"), "客户不存在");
    EXPECT_EQ(count("SELECT COUNT(*) FROM operation_logs WHERE module = 'customer'"), 0);
    // Removing the appointment takes away the only link of `d1`, and the same call then succeeds.
    exec("DELETE FROM appointments WHERE id = 'ap1'");
    auto answer = call("delete_customer", R"({"id":"d1"})");
    ASSERT_TRUE(answer) << answer.error();
    // Success has no payload; the answer is the JSON text `null`.
    EXPECT_EQ(*answer, "null");
    // The earlier refused attempt left nothing, so the single row belongs to the deletion that
    // worked. It stays in the log although the customer it names is gone.
    EXPECT_EQ(log_rows("d1"),
              std::vector<std::string>{"delete|customer|删除客户|NULL|NULL|customer|{}|NULL"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE id = 'd1'"), 0);
}

}  // namespace
}  // namespace pos::test
