// The bridge's own answers of the customers family: the customer page (by last visit, scoped,
// searchable, phones masked) and the single customer; and the step before update_customer that
// keeps a stored phone which a device sends back masked.
#include <fmt/format.h>

#include <array>

#include "core/text.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/bridge/scopes.hpp"
#include "lan/phone_mask.hpp"

namespace pos::lan::bridge::customer {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// The page's 23 members, in the order of the statement's columns.
constexpr std::array<const char*, 23> kPageColumns{"id",
                                                   "name",
                                                   "phone",
                                                   "gender",
                                                   "birthday",
                                                   "avatar",
                                                   "member_level",
                                                   "tags",
                                                   "personality_tags",
                                                   "allergy_history",
                                                   "preferred_technician",
                                                   "preferences",
                                                   "notes",
                                                   "total_spending",
                                                   "visit_count",
                                                   "last_visit",
                                                   "memory_bank",
                                                   "ai_tags",
                                                   "balance",
                                                   "points",
                                                   "join_date",
                                                   "created_at",
                                                   "updated_at"};

std::string page_select() {
    std::string cols;
    for (const char* c : kPageColumns) cols += (cols.empty() ? "" : ", ") + std::string(c);
    return "SELECT " + cols + " FROM customers";
}

// One row of the page; nothing when a value cannot be read (a null id or name, a text where
// a number belongs). Null numbers read as 0.
std::optional<Json> page_row(const db::Row& r, bool sensitive) {
    Json j = Json::object();
    for (int i = 0; i < static_cast<int>(kPageColumns.size()); ++i) {
        std::string_view col = kPageColumns[i];
        if (col == "id" || col == "name") {
            auto v = r.text(i);
            if (!v) return std::nullopt;
            j[kPageColumns[i]] = std::move(*v);
        } else if (col == "total_spending" || col == "balance") {
            auto v = r.opt_real(i);
            if (!v) return std::nullopt;
            j[kPageColumns[i]] = v->value_or(0.0);
        } else if (col == "visit_count" || col == "points") {
            auto v = r.opt_i64(i);
            if (!v) return std::nullopt;
            j[kPageColumns[i]] = v->value_or(0);
        } else {
            auto v = text_or_null(r, i);
            if (!v) return std::nullopt;
            j[kPageColumns[i]] = std::move(*v);
        }
    }
    if (j["phone"].is_string()) j["phone"] = *mask_phone(j["phone"].get<std::string>(), sensitive);
    return j;
}

// The page: newest visit first, customers never seen last. "search" matches names, and phones
// only for a caller who may see them (a masked phone must not be probed digit by digit);
// "member_level"/"memberLevel" keeps one level. "total" counts the customers in scope.
ApiResult<Json> get_customers(BridgeCtx& ctx) {
    PageArgs page = read_page_args(ctx.args());
    ScopeFilter scope = customer_scope_filter(ctx.caller(), "id");
    std::string where = scope.sql;
    db::Params params = scope.params;
    if (auto search = arg_string(member(ctx.args(), "search")); search && !search->empty()) {
        // The desktop list's matching: "%" and "_" match themselves, and from three characters
        // on the trigram index finds the candidates the LIKE test then keeps.
        std::string pattern = like_contains_pattern(*search);
        if (ctx.sensitive) {
            where += " AND (name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\')";
            params.emplace_back(pattern);
        } else {
            where += " AND name LIKE ? ESCAPE '\\'";
        }
        params.emplace_back(pattern);
        if (auto phrase = trigram_phrase(*search)) {
            where +=
                " AND rowid IN (SELECT rowid FROM customers_search WHERE customers_search "
                "MATCH ?)";
            params.emplace_back(std::move(*phrase));
        }
    }
    const Json* level = member(ctx.args(), "member_level");
    if (!level) level = member(ctx.args(), "memberLevel");
    if (auto l = arg_string(level); l && !l->empty()) {
        where += " AND member_level = ?";
        params.emplace_back(*l);
    }

    auto st = ctx.conn.prepare(fmt::format(
        "{} WHERE {} ORDER BY last_visit DESC NULLS LAST LIMIT ? OFFSET ?", page_select(), where));
    if (!st) return std::unexpected(query_failed());
    db::Params page_params = params;
    page_params.emplace_back(page.per_page);
    page_params.emplace_back(page.offset());
    if (!st->bind(page_params)) return std::unexpected(query_failed());
    Json data = Json::array();
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        if (auto row = page_row(st->row(), ctx.sensitive)) data.push_back(std::move(*row));
    }
    // A failed count is 0: the page still goes out.
    auto total = ctx.conn.query_value<std::int64_t>(
        fmt::format("SELECT COUNT(*) FROM customers WHERE {}", where), params);
    return Json{{"data", std::move(data)},
                {"total", total.value_or(0)},
                {"page", page.page},
                {"per_page", page.per_page}};
}

// The 13 members of one customer; null for no such customer, one out of scope or any failure.
ApiResult<Json> get_customer(BridgeCtx& ctx) {
    std::string id = arg_string(member(ctx.args(), "id")).value_or("");
    if (!customer_in_scope(ctx.conn, ctx.caller(), id)) return Json(nullptr);
    auto row = ctx.conn.query_row(
        "SELECT id, name, phone, gender, birthday, member_level, tags, total_spending, "
        "visit_count, last_visit, balance, points, join_date FROM customers WHERE id = ?1",
        {id}, [&](const db::Row& r) -> Result<Json> {
            auto phone = POS_TRY(r.opt_text(2));
            return Json{{"id", POS_TRY(r.text(0))},
                        {"name", POS_TRY(r.text(1))},
                        {"phone", phone ? Json(*mask_phone(phone, ctx.sensitive)) : Json(nullptr)},
                        {"gender", POS_TRY(text_or_null(r, 3))},
                        {"birthday", POS_TRY(text_or_null(r, 4))},
                        {"member_level", POS_TRY(text_or_null(r, 5))},
                        {"tags", POS_TRY(text_or_null(r, 6))},
                        {"total_spending", POS_TRY(r.opt_real(7)).value_or(0.0)},
                        {"visit_count", POS_TRY(r.opt_i64(8)).value_or(0)},
                        {"last_visit", POS_TRY(text_or_null(r, 9))},
                        {"balance", POS_TRY(r.opt_real(10)).value_or(0.0)},
                        {"points", POS_TRY(r.opt_i64(11)).value_or(0)},
                        {"join_date", POS_TRY(text_or_null(r, 12))}};
        });
    return row ? std::move(*row) : Json(nullptr);
}

// A caller who sees masked phones and sends the masked phone back unchanged keeps the stored
// phone: the mask never overwrites it.
std::optional<ApiResult<Json>> keep_masked_phone(BridgeCtx& ctx) {
    if (ctx.sensitive) return std::nullopt;
    Json& args = *ctx.call.args;
    Json* data = args.contains("data") ? &args["data"] : &args;
    if (!data->is_object()) return std::nullopt;
    auto phone = data->find("phone");
    if (phone == data->end() || !phone->is_string()) return std::nullopt;
    std::string id = arg_string(member(args, "id")).value_or("");
    auto stored = ctx.conn.query_value<std::optional<std::string>>(
        "SELECT phone FROM customers WHERE id = ?1", {id});
    if (stored && *stored && mask_phone(*stored, false) == phone->get<std::string>())
        data->erase(phone);
    return std::nullopt;
}

}  // namespace

void register_queries(Queries& q) {
    q.query("get_customers", &get_customers);
    q.query("get_customer", &get_customer);
    q.before("update_customer", &keep_masked_phone);
}

}  // namespace pos::lan::bridge::customer
