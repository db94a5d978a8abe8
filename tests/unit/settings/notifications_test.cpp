/*
 * Runs the notification commands against a fresh store and checks their answers, their order and
 * their error texts. Most tests write through create_notification and read back through
 * get_notifications, so the two commands check each other. Rows that need special column values
 * are inserted by SQL instead. The clock is fixed before each create whose time matters, because
 * the list is sorted by that time. One test needs no store and checks only how a record turns into
 * JSON.
 */
#include <gtest/gtest.h>

#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "shape.hpp"
#include "test_store.hpp"

namespace pos::commands::settings {
namespace {

class Notifications : public test::StoreFixture {
  protected:
    Json create(const std::string& args) { return call_ok("create_notification", args); }
    Json list() { return call_ok("get_notifications"); }
    // Titles keep the order of the answer, so comparing them checks the sorting as well as the
    // content.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& n : list()) out.push_back(n["title"]);
        return out;
    }
    // Takes one whole bracketed row in the column order named below. It goes around
    // create_notification so that a test can store values such as 2 or a text in is_read.
    void insert_raw(const std::string& values) {
        ASSERT_TRUE(
            conn().exec("INSERT INTO notifications (id, type, title, message, is_read, "
                        "related_id, created_at) VALUES " +
                        values));
    }
};

TEST_F(Notifications, CreateAnswersTheFullRecordInFieldOrder) {
    set_fixed_now(DateTime{2025, 3, 3, 9, 5, 7});
    auto text = call("create_notification", R"({"title":"库存不足","message":"玫瑰精油仅剩2件"})");
    ASSERT_TRUE(text) << text.error();
    // OJson keeps the keys in the order of the text, which the next check compares. The later
    // comparison with the listed record uses Json, where order does not count.
    OJson n = OJson::parse(*text);
    std::vector<std::string> keys;
    for (const auto& [k, _] : n.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "title", "message", "is_read",
                                              "related_id", "created_at"}));
    EXPECT_TRUE(test::has_shape(n["id"].get<std::string>(), test::kUuidV4Shape)) << n["id"];
    EXPECT_EQ(n["type"], "info");
    EXPECT_EQ(n["is_read"], false);
    EXPECT_TRUE(n["related_id"].is_null());
    EXPECT_EQ(n["created_at"], "2025-03-03 09:05:07");
    // The stored row is what was answered.
    Json listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], Json::parse(*text));

    // An empty message and type are kept; a title is needed (its refusals are with the other
    // writes' bounds).
    Json typed = create(R"({"title":"提醒","message":"","type":"","relatedId":"order-1"})");
    EXPECT_EQ(typed["type"], "");
    EXPECT_EQ(typed["title"], "提醒");
    EXPECT_EQ(typed["message"], "");
    EXPECT_EQ(typed["related_id"], "order-1");
    // A null type falls back to info like a missing one, while the empty type above is stored as
    // it is. The title is not trimmed either, so " t " keeps its spaces.
    Json nulls = create(R"({"title":" t ","message":"m","type":null,"relatedId":null})");
    EXPECT_EQ(nulls["type"], "info");
    EXPECT_EQ(nulls["title"], " t ");
    EXPECT_TRUE(nulls["related_id"].is_null());
}

TEST_F(Notifications, CreateRejectsMissingOrMistypedArguments) {
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"message":"m"})",
         "invalid args `title` for command `create_notification`: command create_notification "
         "missing required key title"},
        {R"({"title":"t"})",
         "invalid args `message` for command `create_notification`: command create_notification "
         "missing required key message"},
        {R"({"title":"t","message":"m","type":1})",
         "invalid args `type` for command `create_notification`: invalid type: integer `1`, "
         "expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(call_err("create_notification", c.args), c.error);
    // None of the refused calls may leave a row behind.
    EXPECT_TRUE(list().empty());
}

TEST_F(Notifications, ListNewestFirstAndReadMarks) {
    set_fixed_now(DateTime{2025, 3, 3, 9, 5, 7});
    Json a = create(R"({"title":"a","message":""})");
    set_fixed_now(DateTime{2025, 3, 3, 10, 0, 0});
    create(R"({"title":"b","message":""})");
    // This one is created last but carries the oldest time. It must end up last in the list, which
    // shows that the sorting goes by created_at and not by the order of insertion.
    set_fixed_now(DateTime{2025, 2, 28, 23, 59, 59});
    create(R"({"title":"old","message":""})");
    EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a", "old"}));

    EXPECT_TRUE(call_ok("mark_notification_read", Json{{"id", a["id"]}}.dump()).is_null());
    // Marking the same id again, or an id that does not exist, succeeds without an error. Only
    // entry 1, which is a, may change.
    EXPECT_TRUE(call_ok("mark_notification_read", Json{{"id", a["id"]}}.dump()).is_null());
    EXPECT_TRUE(call_ok("mark_notification_read", R"({"id":"no-such-id"})").is_null());
    Json l = list();
    EXPECT_EQ(l[0]["is_read"], false);
    EXPECT_EQ(l[1]["is_read"], true);
    EXPECT_EQ(l[2]["is_read"], false);

    EXPECT_TRUE(call_ok("mark_all_notifications_read").is_null());
    for (const auto& n : list()) EXPECT_EQ(n["is_read"], true) << n["title"];
    // Marking all touches the rows present at that moment, so a notification created afterwards
    // starts unread. Its later time also puts it first.
    set_fixed_now(DateTime{2025, 3, 4, 8, 0, 0});
    Json fresh = create(R"({"title":"new","message":""})");
    EXPECT_EQ(list()[0]["id"], fresh["id"]);
    EXPECT_EQ(list()[0]["is_read"], false);

    EXPECT_EQ(call_err("mark_notification_read", "{}"),
              "invalid args `id` for command `mark_notification_read`: command "
              "mark_notification_read missing required key id");
}

TEST_F(Notifications, DeleteAndClear) {
    // Clearing and marking all must succeed on an empty table too, so both run before the first
    // create.
    EXPECT_TRUE(call_ok("clear_notifications").is_null());
    EXPECT_TRUE(call_ok("mark_all_notifications_read").is_null());
    Json a = create(R"({"title":"a","message":""})");
    create(R"({"title":"b","message":""})");
    EXPECT_TRUE(call_ok("delete_notification", R"({"id":"no-such-id"})").is_null());
    EXPECT_EQ(list().size(), 2u);
    EXPECT_TRUE(call_ok("delete_notification", Json{{"id", a["id"]}}.dump()).is_null());
    EXPECT_EQ(titles(), std::vector<std::string>{"b"});
    EXPECT_TRUE(call_ok("clear_notifications").is_null());
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(call_err("delete_notification", R"({"id":7})"),
              "invalid args `id` for command `delete_notification`: invalid type: integer `7`, "
              "expected a string");
}

TEST_F(Notifications, RowsAreReadStrictly) {
    // A number other than 0 or 1 still reads as a flag: 2 gives true. An empty related_id stays
    // empty text, and only NULL becomes null.
    insert_raw("('n1', 'info', 't1', 'm', 2, '', '2025-03-01 08:00:00')");
    insert_raw("('n2', 'info', 't2', 'm', 0, NULL, '2025-03-01 07:00:00')");
    Json l = list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]["is_read"], true);
    EXPECT_EQ(l[0]["related_id"], "");
    EXPECT_TRUE(l[1]["related_id"].is_null());

    // One unreadable row fails the whole list.
    insert_raw("('n3', 'info', 't3', 'm', 4294967296, NULL, '2025-03-01 06:00:00')");
    std::string err = call_err("get_notifications");
    EXPECT_EQ(err,
              "Failed to collect notifications: Integer 4294967296 is out of range at index 4");
    // The first bad row must go before the next one is added, so that the second error can only
    // come from n4.
    ASSERT_TRUE(conn().exec("DELETE FROM notifications WHERE id = 'n3'"));
    insert_raw("('n4', 'info', 't4', 'm', 'x', NULL, '2025-03-01 06:00:00')");
    // Only the start of the text is compared: rfind with position 0 returns 0 just when the error
    // begins with these words.
    EXPECT_EQ(call_err("get_notifications")
                  .rfind("Failed to collect notifications: Invalid column "
                         "type Text at index: 4, name: is_read",
                         0),
              0u);
}

TEST_F(Notifications, FailuresCarryTheirTexts) {
    // With the table gone every command must fail, and its own prefix tells which step failed,
    // while the database text after it is the same for all.
    ASSERT_TRUE(conn().exec("DROP TABLE notifications"));
    const std::string missing = "数据库操作失败：no such table: notifications";
    struct Case {
        const char* name;
        const char* args;
        std::string error;
    } cases[] = {
        {"get_notifications", "{}", "Failed to query notifications: " + missing},
        {"create_notification", R"({"title":"t","message":"m"})",
         "Failed to create notification: " + missing},
        {"delete_notification", R"({"id":"x"})", "Failed to delete notification: " + missing},
        {"clear_notifications", "{}", "Failed to clear notifications: " + missing},
        {"mark_notification_read", R"({"id":"x"})", "Failed to mark notification read: " + missing},
        {"mark_all_notifications_read", "{}", "Failed to mark all notifications read: " + missing},
    };
    for (const auto& c : cases) EXPECT_EQ(call_err(c.name, c.args), c.error) << c.name;
}

TEST(NotificationJson, TheLanFormSortsItsKeys) {
    Notification n{"id1", "info", "t", "m", true, std::nullopt, "2025-03-03 09:05:07"};
    // The record becomes OJson first, in field order, and turning that into Json sorts the keys by
    // name. A missing related_id is written as null and not left out.
    Json j = OJson(n);
    EXPECT_EQ(j.dump(),
              R"({"created_at":"2025-03-03 09:05:07","id":"id1","is_read":true,"message":"m",)"
              R"("related_id":null,"title":"t","type":"info"})");
}

}  // namespace
}  // namespace pos::commands::settings
