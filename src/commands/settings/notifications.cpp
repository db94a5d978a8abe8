// In-app notifications and their read marks.
#include <fmt/format.h>

#include <limits>

#include "core/bounds.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/record_json.hpp"
#include "db/store.hpp"
#include "settings.hpp"

namespace pos::commands::settings {

namespace {}  // namespace

// Stores, lists, marks and removes rows of the notifications table, each command on a connection
// it requests itself. This function maps a row for get_notifications and passes on the first
// column that fails to read. create_notification checks its input before asking for a connection,
// then returns the record it inserted without reading it back. Marking or deleting by id doesn't
// look at how many rows matched, so an unknown id is no error.
Result<Notification> read_notification_row(const db::Row& row) {
    Notification n;
    n.id = POS_TRY(row.text("id"));
    n.type = POS_TRY(row.text("type"));
    n.title = POS_TRY(row.text("title"));
    n.message = POS_TRY(row.text("message"));
    std::int64_t is_read = POS_TRY(row.i64("is_read"));
    // The flag must fit 32 bits: 2147483648 is refused. Index 4 in the message is the column's
    // zero-based place in the SELECT.
    if (is_read < std::numeric_limits<std::int32_t>::min() ||
        is_read > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("Integer {} is out of range at index 4", is_read));
    // Any value but 0 counts as read, so 2 does too.
    n.is_read = is_read != 0;
    n.related_id = POS_TRY(row.opt_text("related_id"));
    n.created_at = POS_TRY(row.text("created_at"));
    return n;
}

Result<std::vector<Notification>> get_notifications() {
    auto conn = POS_TRY(db::get_connection());
    // Newest first; rows with equal created_at have no fixed order among themselves.
    return conn.query_list(
        "SELECT id, type, title, message, is_read, related_id, "
        "created_at FROM notifications ORDER BY created_at DESC",
        {}, read_notification_row,
        {"Failed to query notifications: ", "Failed to map notifications: ",
         "Failed to collect notifications: "});
}

Result<Notification> create_notification(std::string title, std::string message,
                                         std::optional<std::string> type,
                                         std::optional<std::string> related_id) {
    POS_TRY(check_bounds({
        {bounds::name(title), "通知标题无效"},
        {bounds::clean_text(message), "通知内容无效"},
        {bounds::clean_text(type, bounds::kNameMax), "通知类型无效"},
    }));
    // Checked apart from the others because its message is built from the field name.
    if (!bounds::clean_text(related_id)) return fail(bounds::invalid_field("relatedId"));
    auto conn = POS_TRY(db::get_connection());
    Notification n;
    n.id = new_uuid();
    // Only a type not given becomes "info".
    n.type = type ? std::move(*type) : std::string("info");
    n.title = std::move(title);
    n.message = std::move(message);
    n.related_id = std::move(related_id);
    n.created_at = now_text();
    // The literal 0 matches the default is_read of n, so the returned record agrees with the row.
    POS_TRY_CTX(conn.execute("INSERT INTO notifications (id, type, title, message, is_read, "
                             "related_id, created_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6)",
                             {n.id, n.type, n.title, n.message, n.related_id, n.created_at}),
                "Failed to create notification: ");
    return n;
}

Status delete_notification(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.execute("DELETE FROM notifications WHERE id = ?1", {id}),
                "Failed to delete notification: ");
    return ok();
}

Status clear_notifications() {
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.execute("DELETE FROM notifications"), "Failed to clear notifications: ");
    return ok();
}

Status mark_notification_read(std::string id) {
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.execute("UPDATE notifications SET is_read = 1 WHERE id = ?1", {id}),
                "Failed to mark notification read: ");
    return ok();
}

Status mark_all_notifications_read() {
    auto conn = POS_TRY(db::get_connection());
    // Without a WHERE, rows already read are written again with the same value.
    POS_TRY_CTX(conn.execute("UPDATE notifications SET is_read = 1"),
                "Failed to mark all notifications read: ");
    return ok();
}

}  // namespace pos::commands::settings
