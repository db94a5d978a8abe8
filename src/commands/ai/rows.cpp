/*
 * Turns database rows into the text lines and JSON objects that the AI prompts carry. Both profile
 * lines take their values from one strict reader and differ only in labels and colon, while the
 * JSON readers go through the col_ helpers, which replace an unreadable value by an empty one.
 * Columns are read by position, except the last technician, so each SELECT must keep the order its
 * reader expects. Phone numbers are masked here, before they reach a prompt.
 */
#include "commands/ai/rows.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/phone_mask.hpp"

namespace pos::commands::ai {
namespace {

// The twelve profile values as the lines show them.
Result<std::array<std::string, 12>> profile_values(const db::Row& r) {
    // A NULL becomes an empty text, but a failed read still goes up to the caller.
    auto opt = [&](int i) -> Result<std::string> {
        auto v = POS_TRY(r.opt_text(i));
        return v ? std::move(*v) : std::string();
    };
    std::array<std::string, 12> v;
    // The indexes follow kProfileColumns: a column moved there must move here and in both label
    // lists. ai_memory_analyze reads the memory bank as column 12, right behind these.
    v[0] = POS_TRY(r.text(0));
    // The phone leaves the store for the AI service masked, never whole.
    v[1] = mask_phone(POS_TRY(opt(1)), false).value_or("");
    v[2] = POS_TRY(opt(2));
    v[3] = POS_TRY(r.text(3));
    v[4] = std::to_string(POS_TRY(r.i64(4)));
    v[5] = two_decimals(POS_TRY(r.real(5)));
    v[6] = two_decimals(POS_TRY(r.real(6)));
    v[7] = std::to_string(POS_TRY(r.i64(7)));
    v[8] = POS_TRY(opt(8));
    v[9] = POS_TRY(r.text(9));
    v[10] = POS_TRY(r.text(10));
    v[11] = POS_TRY(r.text(11));
    return v;
}

std::string labelled(const std::array<std::string, 12>& values,
                     const std::array<std::string_view, 12>& labels, std::string_view colon) {
    std::string out;
    // Value and label pair up by index. An empty value keeps its label, so the line always has
    // twelve fields.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += labels[i];
        out += colon;
        out += values[i];
    }
    return out;
}

}  // namespace

std::string col_text(const db::Row& r, int i) {
    auto v = r.opt_text(i);
    // The outer test is for a failed read, the inner one for NULL.
    return v && *v ? **v : std::string();
}

std::int64_t col_i64(const db::Row& r, int i) {
    auto v = r.i64(i);
    return v ? *v : 0;
}

double col_real(const db::Row& r, int i) {
    auto v = r.real(i);
    return v ? *v : 0.0;
}

std::string two_decimals(double v) {
    return fmt::format("{:.2f}", v);
}

Result<std::string> read_memory_profile_line(const db::Row& r) {
    static constexpr std::array<std::string_view, 12> kLabels = {
        "姓名",     "手机", "性别",     "等级", "积分", "余额",
        "累计消费", "到店", "最近到店", "性格", "过敏", "偏好"};
    return labelled(POS_TRY(profile_values(r)), kLabels, ":");
}

Result<std::string> read_customer_profile_line(db::Connection& c, const std::string& customer_id) {
    static constexpr std::array<std::string_view, 12> kLabels = {
        "姓名",     "手机",     "性别",     "会员等级", "积分",   "余额",
        "累计消费", "到店次数", "最近到店", "性格标签", "过敏史", "偏好"};
    return c.query_row(std::string("SELECT ") + kProfileColumns + " FROM customers WHERE id = ?1",
                       {customer_id}, [](const db::Row& r) -> Result<std::string> {
                           return labelled(POS_TRY(profile_values(r)), kLabels, ": ");
                       });
}

Result<std::string> read_recent_order_line(const db::Row& r) {
    // The amount is column 1 but is printed last, after type and name.
    std::string created_at = POS_TRY(r.text(0));
    double amount = POS_TRY(r.real(1));
    std::string name = POS_TRY(r.text(2));
    std::string type = POS_TRY(r.text(3));
    return created_at + " | " + type + " | " + name + " | " + two_decimals(amount);
}

Json read_care_customer(const db::Row& r) {
    // The spending stays a JSON number here, unlike the two-decimal text of the profile lines.
    return json_object("name", col_text(r, 0), "gender", col_text(r, 1), "member_level",
                       col_text(r, 2), "phone", mask_phone(col_text(r, 3), false).value_or(""),
                       "total_spending", col_real(r, 4), "visit_count", col_i64(r, 5), "last_visit",
                       col_text(r, 6), "preferences", col_text(r, 7), "personality_tags",
                       col_text(r, 8));
}

Json read_dormant_customer(const db::Row& r, const std::string& id) {
    // Read by name, not by position; a failed read or a NULL gives an empty technician.
    auto tech = r.opt_text("last_tech");
    return Json{{"id", id},
                {"name", col_text(r, 0)},
                {"last_visit", col_text(r, 1)},
                {"total_spending", col_real(r, 2)},
                {"preferences", col_text(r, 3)},
                {"last_technician", tech && *tech ? **tech : std::string()}};
}

}  // namespace pos::commands::ai
