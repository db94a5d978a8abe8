// The bridge's own answers of the customers family: the customer page (by last visit, scoped,
// searchable, phones masked) and the single customer; and the step before update_customer that
// keeps a stored phone which a device sends back masked.
#include <fmt/format.h>

#include "lan/bridge/bridge.hpp"
#include "lan/bridge/scopes.hpp"
#include "lan/phone_mask.hpp"

namespace pos::lan::bridge::customer {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// One row of the page as its 23 members; nothing when a value cannot be read.
std::optional<Json> page_row(const db::Row& r, bool sensitive) {
    Json j = Json::object();
    auto id = r.text("id");
    auto name = r.text("name");
    auto spending = r.opt_real("total_spending");
    auto visits = r.opt_i64("visit_count");
    auto balance = r.opt_real("balance");
    auto points = r.opt_i64("points");
    if (!id || !name || !spending || !visits || !balance || !points) return std::nullopt;
    j["id"] = *id;
    j["name"] = *name;
    for (const char* col :
         {"phone", "gender", "birthday", "avatar", "member_level", "tags", "personality_tags",
          "allergy_history", "preferred_technician", "preferences", "notes", "last_visit",
          "memory_bank", "ai_tags", "join_date", "created_at", "updated_at"})
        if (auto v = text_or_null(r, col))
            j[col] = std::move(*v);
        else
            return std::nullopt;
    if (j["phone"].is_string()) j["phone"] = *mask_phone(j["phone"].get<std::string>(), sensitive);
    j["total_spending"] = spending->value_or(0.0);
    j["visit_count"] = visits->value_or(0);
    j["balance"] = balance->value_or(0.0);
    j["points"] = points->value_or(0);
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
        std::string pattern = "%" + *search + "%";
        if (ctx.sensitive) {
            where += " AND (name LIKE ? OR phone LIKE ?)";
            params.emplace_back(pattern);
        } else {
            where += " AND name LIKE ?";
        }
        params.emplace_back(pattern);
    }
    const Json* level = member(ctx.args(), "member_level");
    if (!level) level = member(ctx.args(), "memberLevel");
    if (auto l = arg_string(level); l && !l->empty()) {
        where += " AND member_level = ?";
        params.emplace_back(*l);
    }

    auto st = ctx.conn.prepare(fmt::format(
        "SELECT * FROM customers WHERE {} ORDER BY last_visit DESC NULLS LAST LIMIT ? OFFSET ?",
        where));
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
