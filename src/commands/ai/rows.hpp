// Row readers of the customer AI prompts. The prompt data of one customer reads each column with
// a fallback, since a damaged value must never stop a request; the profile lines read strictly,
// so that a damaged row reads as no customer. The LAN bridge's AI arms use the same readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"

namespace pos::commands::ai {

// Column i as text ("" for NULL or another kind), as an integer (0), as a number (0.0; an
// integer is taken as a real).
std::string col_text(const db::Row& r, int i);
std::int64_t col_i64(const db::Row& r, int i);
double col_real(const db::Row& r, int i);

// Every row of a bound statement mapped by `map` into a JSON array; a stepping failure ends the
// list with the rows read so far.
template <class F>
Json json_rows(db::Statement& st, F&& map) {
    Json out = Json::array();
    for (;;) {
        auto more = st.step();
        if (!more || !*more) break;
        out.push_back(map(st.row()));
    }
    return out;
}

// A JSON object of the members given as name, value, name, value...: each member appended
// straight into the object (append_member), without the braced list's detour (a two-element
// array per member, checked and copied).
inline void put_members(Json&) {}
template <class V, class... Rest>
void put_members(Json& j, std::string_view name, V&& value, Rest&&... rest) {
    append_member(j, name, std::forward<V>(value));
    put_members(j, std::forward<Rest>(rest)...);
}
template <class... Members>
Json json_object(Members&&... members) {
    Json j = Json::object();
    put_members(j, std::forward<Members>(members)...);
    return j;
}

// An amount with exactly two decimals (12.5 gives "12.50").
std::string two_decimals(double v);

// The profile columns of both profile lines, in this order: name, phone, gender, member_level,
// points, balance, total_spending, visit_count, last_visit, personality_tags, allergy_history,
// preferences.
inline constexpr const char* kProfileColumns =
    "name, phone, gender, member_level, points, balance, total_spending, visit_count, "
    "last_visit, personality_tags, allergy_history, preferences";

// "姓名:{name}, 手机:{phone}, ..." of the memory analysis, from columns 0 to 11.
Result<std::string> read_memory_profile_line(const db::Row& r);
// "姓名: {name}, 手机: {phone}, ..." of the customer analysis, read on `c`; an error for an
// unknown customer or an unreadable row.
Result<std::string> read_customer_profile_line(db::Connection& c, const std::string& customer_id);
// "{created_at} | {type} | {item_name} | {final_amount}" from (created_at, final_amount,
// item_name, type).
Result<std::string> read_recent_order_line(const db::Row& r);

// The care profile of (name, gender, member_level, phone, total_spending, visit_count,
// last_visit, preferences, personality_tags).
Json read_care_customer(const db::Row& r);
// The wake-up entry of (name, last_visit, total_spending, preferences, last_tech) for the id
// that was asked for.
Json read_dormant_customer(const db::Row& r, const std::string& id);

}  // namespace pos::commands::ai
