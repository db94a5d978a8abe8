// The AI assistant: the one client of the maker's AI service, reply clean-up and JSON
// extraction, the industry vocabulary every prompt is worded in, the store assistant chat,
// the commands whose features are not built, and the store compass (snapshot, diagnosis,
// saved result, scenario simulation), and the customer AI features (memory bank and AI tags,
// analysis, forecasts, care, wake-up and upsell messages), which read their data before the
// request and write what they keep after it, never holding a connection across it. Marketing
// and the LAN bridge build on the same client, vocabulary and extraction.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "core/text.hpp"

namespace pos::db {
class Connection;
}

namespace pos::commands::ai {

// ---- the AI service client ----

inline constexpr std::string_view kAiDisabled = "AI功能未启用，请在设置中开启";
inline constexpr std::string_view kChatPath = "/api/ai/chat/completions";
inline constexpr std::string_view kDefaultModel = "MiniMax-M2.7";

// The endpoint and model of one request; read afresh for every command run.
struct AiConfig {
    std::string endpoint;
    std::string model;
};

struct ChatMessage {
    std::string role;
    std::string content;
};
void to_json(OJson& j, const ChatMessage& m);

// The switch and the model from the settings, or the switched-off text.
Result<AiConfig> get_ai_config();
// The same on a connection the caller holds (a command that reads all it needs in one go).
Result<AiConfig> get_ai_config(db::Connection& conn);

// The request body: model, messages, temperature, max_tokens in that order, compact.
std::string chat_request_body(const std::string& model, const std::vector<ChatMessage>& messages,
                              double temperature, std::int64_t max_tokens);

// One chat-completions request; the cleaned reply text or the user-facing error text.
Result<std::string> call_ai_chat(const AiConfig& config, std::vector<ChatMessage> messages,
                                 double temperature, std::int64_t max_tokens,
                                 std::uint64_t timeout_secs);

// The address with any user-info part replaced by "***", for console lines.
std::string mask_userinfo(std::string_view url);

// ---- reply clean-up ----

// Removes <think>, <thinking> and <reasoning> blocks (shortest match, left to right) and trims.
std::string strip_think_tags(std::string_view reply);
// The text of a JSON document taken out of a reply that wraps, damages or cuts it off.
std::optional<std::string> extract_json(std::string_view reply);
// The first n characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n);

// One diagnostic line of the AI calls on stderr.
void log_line(const std::string& text);

// ---- prompt helpers ----

// Compact JSON of a sorted value for a prompt; the empty text when it cannot be written.
std::string prompt_json(const Json& value);
// The setting store_name, "门店" when it has no value.
std::string prompt_store_name();

// ---- industry vocabulary ----

// A key's value for an industry (?1 the industry, ?2 the key), and the default row's (?1 the
// key); shared with the benchmark in bench/.
inline constexpr const char* kIndustryValueSql =
    "SELECT config_value FROM industry_ai_config WHERE industry_type = ?1 AND config_key = ?2";
inline constexpr const char* kDefaultValueSql =
    "SELECT config_value FROM industry_ai_config WHERE industry_type = 'default' AND config_key "
    "= ?1";

// One of the 22 industry names, by the exact alias table; "美容" for anything else.
std::string normalize_industry_type(std::optional<std::string_view> setting);
// The value of a vocabulary key for the store's industry, else the default row, else empty.
std::string get_industry_ai_value(std::string_view key);
// The values of several keys, in their order, on one connection and one read of the industry:
//   const auto [system_role, domain_keywords] =
//       get_industry_ai_values("system_role", "domain_keywords");
std::vector<std::string> get_industry_ai_values(std::span<const std::string_view> keys);
// The same on a connection the caller holds.
std::vector<std::string> get_industry_ai_values(db::Connection& conn,
                                                std::span<const std::string_view> keys);
namespace detail {
template <std::size_t N>
std::array<std::string, N> take_values(std::vector<std::string> values) {
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = std::move(values[i]);
    return out;
}
}  // namespace detail
template <class... Keys>
requires(std::convertible_to<const Keys&, std::string_view>&&...)
    std::array<std::string, sizeof...(Keys)> get_industry_ai_values(const Keys&... keys) {
    const std::array<std::string_view, sizeof...(Keys)> names{std::string_view(keys)...};
    return detail::take_values<sizeof...(Keys)>(
        get_industry_ai_values(std::span<const std::string_view>(names)));
}
template <class... Keys>
requires(std::convertible_to<const Keys&, std::string_view>&&...)
    std::array<std::string, sizeof...(Keys)> get_industry_ai_values(db::Connection& conn,
                                                                    const Keys&... keys) {
    const std::array<std::string_view, sizeof...(Keys)> names{std::string_view(keys)...};
    return detail::take_values<sizeof...(Keys)>(
        get_industry_ai_values(conn, std::span<const std::string_view>(names)));
}

struct IndustryAiConfig {
    std::string industry_type;
    std::string config_key;
    std::string config_value;

    static constexpr auto fields() {
        using R = IndustryAiConfig;
        return std::tuple{field("industry_type", &R::industry_type),
                          field("config_key", &R::config_key),
                          field("config_value", &R::config_value)};
    }
};

Result<std::optional<std::string>> get_industry_ai_config(std::string industry_type,
                                                          std::string config_key);
Result<std::vector<IndustryAiConfig>> list_industry_ai_configs(std::string industry_type);
Status update_industry_ai_config(std::string industry_type, std::string config_key,
                                 std::string config_value);

// ---- store assistant chat ----

Result<std::string> chat_with_ai(std::string message, std::optional<std::string> context);

// ---- customer AI ----

// Appends the service record and the AI's extraction of it to the customer's memory bank.
Result<std::string> ai_service_extract(std::string customer_id, std::string service_text);
// Analyses the profile and the whole memory bank; the reply becomes the customer's AI tags.
Result<std::string> ai_memory_analyze(std::string customer_id);
// A one-shot analysis of the profile and the latest completed orders; stores nothing.
Result<std::string> analyze_customer(std::string customer_id);
// Tiers and churn outlook of the 50 highest-spending customers.
Result<std::string> ai_customer_forecast();
// One care message; tone absent reads as "温暖".
Result<std::string> ai_customer_care(std::string customer_id, std::string care_type,
                                     std::optional<std::string> tone);
// Wake-up messages for the given customers, in one request.
Result<std::string> ai_dormant_wakeup(std::vector<std::string> customer_ids);
// Add-on suggestions for one customer.
Result<std::string> ai_upsell_recommend(std::string customer_id);
// The revenue forecast for 1 to 12 months (clamped).
Result<std::string> forecast_revenue(std::int32_t months);

// ---- commands whose features are not built ----

struct ConversationMessage {
    std::string id;
    std::string role;
    std::string content;
    std::string created_at;

    static constexpr auto fields() {
        using R = ConversationMessage;
        return std::tuple{field("id", &R::id), field("role", &R::role),
                          field("content", &R::content), field("created_at", &R::created_at)};
    }
};
struct AiConversation {
    std::string id;
    std::string title;
    std::string created_at;

    static constexpr auto fields() {
        using R = AiConversation;
        return std::tuple{field("id", &R::id), field("title", &R::title),
                          field("created_at", &R::created_at)};
    }
};
struct AiInsight {
    std::string title;
    std::string description;
    std::string insight_type;

    static constexpr auto fields() {
        using R = AiInsight;
        return std::tuple{field("title", &R::title), field("description", &R::description),
                          field("insight_type", &R::insight_type)};
    }
};

Result<ConversationMessage> send_ai_message(std::string conversation_id, std::string message);
Result<std::string> ask_about_customer(std::string customer_id, std::string question);
Result<std::string> generate_daily_briefing();
Result<std::vector<AiInsight>> get_ai_insights();
Result<std::vector<AiConversation>> get_ai_conversations();
Result<Json> get_schedule_suggestions();
Status delete_ai_conversation(std::string id);
// The bridge's marketing plan, a placeholder of the same kind.
Result<std::string> generate_marketing_plan();

// ---- store compass ----

// The store's figures as one sorted object of 18 keys.
Result<Json> build_compass_snapshot();
Result<Json> ai_compass_analysis();
Status save_compass_result(std::string result);
// {"result": stored text, "time": time text}.
Result<Json> load_compass_result();
Result<Json> ai_compass_scenario(std::string scenario, Json current_metrics);

// The counter key of the scenario runs of a local date ("%Y-%m-%d").
std::string scenario_counter_key(std::string_view date);

}  // namespace pos::commands::ai
