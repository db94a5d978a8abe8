#include "commands/marketing/marketing.hpp"
#include "core/record_json.hpp"

namespace pos::commands::marketing {
namespace {

// Each record is written once for both JSON kinds: declared order for the desktop, byte-ordered
// keys for the LAN bridge.

template <class J>
void write(J& j, const MarketingTemplate& t) {
    j = J::object();
    j["id"] = t.id;
    j["name"] = t.name;
    j["category"] = t.category;
    j["industry_type"] = t.industry_type;
    j["platform"] = t.platform;
    j["content"] = t.content;
    j["variables"] = t.variables;
    j["style_tags"] = t.style_tags;
    j["image_prompt_hint"] = t.image_prompt_hint;
    j["is_builtin"] = t.is_builtin;
    j["is_active"] = t.is_active;
    j["usage_count"] = t.usage_count;
    j["created_at"] = t.created_at;
    j["updated_at"] = t.updated_at;
}

template <class J>
void write(J& j, const MarketingScheduled& s) {
    j = J::object();
    j["id"] = s.id;
    j["content"] = s.content;
    j["platform"] = s.platform;
    j["category"] = s.category;
    j["status"] = s.status;
    j["scheduled_at"] = s.scheduled_at;
    j["published_at"] = s.published_at;
    j["image_prompt"] = s.image_prompt;
    j["hashtags"] = s.hashtags;
    j["style"] = s.style;
    j["related_item"] = s.related_item;
    j["is_favorite"] = s.is_favorite;
    j["notes"] = s.notes;
    j["created_at"] = s.created_at;
    j["updated_at"] = s.updated_at;
}

}  // namespace

POS_RECORD_JSON(MarketingTemplate)
POS_RECORD_JSON(MarketingScheduled)

}  // namespace pos::commands::marketing
