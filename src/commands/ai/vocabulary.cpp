// The industry AI vocabulary: the store industry's words for prompts, and the page's editor.
#include <array>
#include <utility>

#include "commands/ai/ai.hpp"
#include "commands/settings/settings.hpp"
#include "core/record_json.hpp"
#include "db/store.hpp"

namespace pos::commands::ai {
namespace {

// Turns the store's industry setting into one of the table's industry names, then reads each asked
// key for that industry, with the default row behind it. Reads for prompts turn every failure into
// an empty string, so that building a prompt goes on, while the editor's list and update report
// theirs. The editor's functions take the industry type as given, without passing it through the
// table.
struct Alias {
    // Both views point at string literals, which live as long as the program, so the table owns no
    // text.
    std::string_view input;
    std::string_view industry;
};

// Every accepted input, the 22 names themselves included. Compared byte for byte.
constexpr std::array<Alias, 66> kAliases{{
    {"美容", "美容"},
    {"beauty", "美容"},
    {"医美", "医美"},
    {"轻医美", "医美"},
    {"medical_beauty", "医美"},
    {"皮肤管理", "皮肤管理"},
    {"skin_management", "皮肤管理"},
    {"美发", "美发"},
    {"hair", "美发"},
    {"美甲美睫纹绣", "美甲美睫纹绣"},
    {"美甲", "美甲美睫纹绣"},
    {"美睫", "美甲美睫纹绣"},
    {"美甲美睫", "美甲美睫纹绣"},
    {"nail", "美甲美睫纹绣"},
    {"半永久纹绣", "半永久纹绣"},
    {"纹绣", "半永久纹绣"},
    {"半永久", "半永久纹绣"},
    {"semi_permanent", "半永久纹绣"},
    {"SPA", "SPA"},
    {"spa", "SPA"},
    {"spa养生馆", "SPA"},
    {"足浴按摩", "足浴按摩"},
    {"足浴", "足浴按摩"},
    {"按摩", "足浴按摩"},
    {"foot_massage", "足浴按摩"},
    {"瑜伽普拉提", "瑜伽普拉提"},
    {"瑜伽", "瑜伽普拉提"},
    {"普拉提", "瑜伽普拉提"},
    {"yoga", "瑜伽普拉提"},
    {"健身", "健身"},
    {"私教", "健身"},
    {"fitness", "健身"},
    {"宠物美容", "宠物美容"},
    {"宠物", "宠物美容"},
    {"pet_grooming", "宠物美容"},
    {"摄影写真", "摄影写真"},
    {"摄影", "摄影写真"},
    {"写真", "摄影写真"},
    {"photography", "摄影写真"},
    {"综合门店", "综合门店"},
    {"综合", "综合门店"},
    {"综合美业", "综合门店"},
    {"comprehensive", "综合门店"},
    {"化妆造型", "化妆造型"},
    {"化妆", "化妆造型"},
    {"造型", "化妆造型"},
    {"口腔牙科", "口腔牙科"},
    {"口腔", "口腔牙科"},
    {"牙科", "口腔牙科"},
    {"中医康养", "中医康养"},
    {"中医", "中医康养"},
    {"康养", "中医康养"},
    {"洗脸吧", "洗脸吧"},
    {"洗脸", "洗脸吧"},
    {"头疗康养", "头疗康养"},
    {"头疗", "头疗康养"},
    {"心灵疗愈", "心灵疗愈"},
    {"心灵", "心灵疗愈"},
    {"疗愈", "心灵疗愈"},
    {"汗蒸汤泉", "汗蒸汤泉"},
    {"汗蒸", "汗蒸汤泉"},
    {"汤泉", "汗蒸汤泉"},
    {"茶道馆", "茶道馆"},
    {"茶道", "茶道馆"},
    {"茶艺", "茶道馆"},
    {"宠物店", "宠物店"},
}};

// The industry's value, else the default row's; nothing when neither has the key or both fail.
// The statements are prepared once for all the keys of one read.
std::optional<std::string> lookup(std::optional<db::Statement>& own,
                                  std::optional<db::Statement>& fallback,
                                  const std::string& industry, std::string_view key) {
    // Gives the first column of the first row. A statement that was not prepared, a failed bind or
    // step, no row and an unreadable column all come out as nothing, so the caller needs a single
    // test before trying the next source.
    auto first_text = [](std::optional<db::Statement>& st,
                         std::initializer_list<db::Param> params) -> std::optional<std::string> {
        if (!st) return std::nullopt;
        // The statement still stands on the previous key's row, and SQLite refuses new bindings
        // until it is reset.
        st->reset();
        if (!st->bind(params)) return std::nullopt;
        auto has = st->step();
        if (!has || !*has) return std::nullopt;
        auto v = st->row().text(0);
        return v ? std::optional<std::string>(std::move(*v)) : std::nullopt;
    };
    // An empty text stored for the industry is still a value and ends the search here; the default
    // row is asked only when there is none.
    if (auto v = first_text(own, {industry, key})) return v;
    return first_text(fallback, {key});
}

// A failed prepare becomes an empty optional, which lookup treats as no value, so the other
// statement can still answer.
std::optional<db::Statement> prepared(db::Connection& conn, const char* sql) {
    auto st = conn.prepare(sql);
    return st ? std::optional<db::Statement>(std::move(*st)) : std::nullopt;
}

}  // namespace

// Case and spaces count: "nail" gives "美甲美睫纹绣", but "Nail" matches no entry and gives "美容", as an
// absent or empty setting does.
std::string normalize_industry_type(std::optional<std::string_view> setting) {
    if (!setting) return "美容";
    for (const auto& a : kAliases)
        if (a.input == *setting) return std::string(a.industry);
    return "美容";
}

std::string get_industry_ai_value(std::string_view key) {
    return std::move(get_industry_ai_values(key)[0]);
}

std::vector<std::string> get_industry_ai_values(std::span<const std::string_view> keys) {
    auto conn = db::get_connection();
    // One empty string per key, so that callers can index the result by key position even without
    // a store.
    if (!conn) return std::vector<std::string>(keys.size());
    return get_industry_ai_values(*conn, keys);
}

std::vector<std::string> get_industry_ai_values(db::Connection& conn,
                                                std::span<const std::string_view> keys) {
    std::vector<std::string> out(keys.size());
    auto setting = settings::get_setting(conn, "industry_type");
    // The view points into `setting`, which outlives the call; the name returned is a string of
    // its own.
    std::string industry =
        normalize_industry_type(setting ? std::optional<std::string_view>(*setting) : std::nullopt);
    auto own = prepared(conn, kIndustryValueSql);
    auto fallback = prepared(conn, kDefaultValueSql);
    for (std::size_t i = 0; i < keys.size(); ++i)
        out[i] = lookup(own, fallback, industry, keys[i]).value_or("");
    return out;
}

// An alias is not resolved here: "nail" is looked up as "nail", not as "美甲美睫纹绣". Only a store that
// cannot be opened is an error; a key without a value, or a failed statement, answers an empty
// optional.
Result<std::optional<std::string>> get_industry_ai_config(std::string industry_type,
                                                          std::string config_key) {
    auto conn = POS_TRY(db::get_connection());
    auto own = prepared(conn, kIndustryValueSql);
    auto fallback = prepared(conn, kDefaultValueSql);
    return lookup(own, fallback, industry_type, config_key);
}

Result<std::vector<IndustryAiConfig>> list_industry_ai_configs(std::string industry_type) {
    auto conn = POS_TRY(db::get_connection());
    auto st = conn.prepare(
        "SELECT industry_type, config_key, config_value FROM industry_ai_config WHERE "
        "industry_type = ?1 ORDER BY config_key");
    if (!st) return fail("查询行业AI配置失败: " + st.error());
    if (auto b = st->bind({industry_type}); !b) return fail("读取行业AI配置失败: " + b.error());
    std::vector<IndustryAiConfig> out;
    // `first` only picks the message: a failure on the first step is reported as one of reading, a
    // failure on a later step as one of parsing.
    for (bool first = true;; first = false) {
        auto more = st->step();
        if (!more)
            return fail(std::string(first ? "读取行业AI配置失败: " : "解析行业AI配置失败: ") +
                        more.error());
        if (!*more) break;
        auto row = st->row();
        auto industry = row.text(0);
        auto key = row.text(1);
        auto value = row.text(2);
        // One unreadable column fails the whole list, so the editor never gets a partial one; of
        // several, the leftmost is reported.
        if (!industry || !key || !value) {
            const std::string& e = !industry ? industry.error()
                                   : !key    ? key.error()
                                             : value.error();
            return fail("解析行业AI配置失败: " + e);
        }
        out.push_back({std::move(*industry), std::move(*key), std::move(*value)});
    }
    return out;
}

Status update_industry_ai_config(std::string industry_type, std::string config_key,
                                 std::string config_value) {
    auto conn = POS_TRY(db::get_connection());
    // The upsert needs a unique key over (industry_type, config_key), else SQLite rejects the
    // conflict clause. On an existing pair only config_value changes.
    auto r = conn.execute(
        "INSERT INTO industry_ai_config (industry_type, config_key, config_value) VALUES (?1, ?2, "
        "?3) ON CONFLICT(industry_type, config_key) DO UPDATE SET config_value = ?3",
        {industry_type, config_key, config_value});
    if (!r) return fail("更新行业AI配置失败: " + r.error());
    return ok();
}

}  // namespace pos::commands::ai
