#include "commands/customer/records.hpp"
#include "core/record_json.hpp"

namespace pos::commands::customer {

namespace {

// Each record is written once for both JSON kinds: the ordered one keeps the field order of
// the desktop answer, the sorted one gives the LAN bridge its byte-ordered keys.

template <class J>
void write(J& j, const Customer& c) {
    j = J::object();
    reserve_members(j, 23);
    append_member(j, "id", c.id);
    append_member(j, "name", c.name);
    append_member(j, "phone", c.phone);
    append_member(j, "gender", c.gender);
    append_member(j, "birthday", c.birthday);
    append_member(j, "avatar", c.avatar);
    append_member(j, "member_level", c.member_level);
    append_member(j, "points", c.points);
    append_member(j, "balance", c.balance);
    append_member(j, "join_date", c.join_date);
    append_member(j, "tags", c.tags);
    append_member(j, "personality_tags", c.personality_tags);
    append_member(j, "allergy_history", c.allergy_history);
    append_member(j, "preferred_technician", c.preferred_technician);
    append_member(j, "preferences", c.preferences);
    append_member(j, "notes", c.notes);
    append_member(j, "total_spending", c.total_spending);
    append_member(j, "visit_count", c.visit_count);
    append_member(j, "last_visit", c.last_visit);
    append_member(j, "memory_bank", c.memory_bank);
    append_member(j, "ai_tags", c.ai_tags);
    append_member(j, "created_at", c.created_at);
    append_member(j, "updated_at", c.updated_at);
}

template <class J>
void write(J& j, const MemberLevelConfig& m) {
    j = J::object();
    j["level"] = m.level;
    j["label"] = m.label;
    j["color"] = m.color;
    j["min_spending"] = m.min_spending;
    j["discount_rate"] = m.discount_rate;
    j["points_rate"] = m.points_rate;
    j["benefits"] = m.benefits;
    j["icon"] = m.icon;
    j["sort_order"] = m.sort_order;
}

template <class J>
void write(J& j, const Tag& t) {
    j = J::object();
    j["id"] = t.id;
    j["name"] = t.name;
    j["color"] = t.color;
    j["created_at"] = t.created_at;
}

template <class J>
void write(J& j, const CustomerPhoto& p) {
    j = J::object();
    j["id"] = p.id;
    j["customer_id"] = p.customer_id;
    j["file_name"] = p.file_name;
    j["file_path"] = p.file_path;
    j["note"] = p.note;
    j["source"] = p.source;
    j["created_by"] = p.created_by;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    j["image_data"] = p.image_data;
}

template <class J>
void write(J& j, const CustomerFollowup& f) {
    j = J::object();
    j["id"] = f.id;
    j["customer_id"] = f.customer_id;
    j["employee_id"] = f.employee_id;
    j["type"] = f.type;
    j["content"] = f.content;
    j["next_followup_date"] = f.next_followup_date;
    j["created_at"] = f.created_at;
}

template <class J>
void write(J& j, const MonthlySpending& m) {
    j = J::object();
    j["month"] = m.month;
    j["amount"] = m.amount;
}

template <class J>
void write(J& j, const CustomerInsight& i) {
    j = J::object();
    j["customer"] = i.customer;
    j["visit_frequency"] = i.visit_frequency;
    j["average_spending"] = i.average_spending;
    j["preferred_services"] = i.preferred_services;
    j["preferred_technician_name"] = i.preferred_technician_name;
    j["spending_trend"] = i.spending_trend;
    j["risk_level"] = i.risk_level;
    j["suggestions"] = i.suggestions;
}

}  // namespace

POS_RECORD_JSON(Customer)
POS_RECORD_STREAM(Customer)
POS_RECORD_JSON(MemberLevelConfig)
POS_RECORD_JSON(Tag)
POS_RECORD_JSON(CustomerPhoto)
POS_RECORD_JSON(CustomerFollowup)
POS_RECORD_JSON(MonthlySpending)
POS_RECORD_JSON(CustomerInsight)

}  // namespace pos::commands::customer
