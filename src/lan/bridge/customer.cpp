// The bridge's own answers of the customers family: the customer page (by last visit, scoped,
// searchable, phones masked) and the single customer; and the step before update_customer that
// keeps a stored phone which a device sends back masked.
#include <algorithm>
#include <array>

#include "commands/customer/list.hpp"
#include "core/json_writer.hpp"
#include "core/phone_mask.hpp"
#include "lan/access/images.hpp"
#include "lan/access/rules.hpp"
#include "lan/bridge/bridge.hpp"

namespace pos::lan::bridge::customer {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// The page's 23 members, in the order of the statement's columns: sorted, as the reply writes
// them in this order and every bridge reply has sorted keys.
constexpr std::array<std::string_view, 23> kPageColumns{"ai_tags",
                                                        "allergy_history",
                                                        "avatar",
                                                        "balance",
                                                        "birthday",
                                                        "created_at",
                                                        "gender",
                                                        "id",
                                                        "join_date",
                                                        "last_visit",
                                                        "member_level",
                                                        "memory_bank",
                                                        "name",
                                                        "notes",
                                                        "personality_tags",
                                                        "phone",
                                                        "points",
                                                        "preferences",
                                                        "preferred_technician",
                                                        "tags",
                                                        "total_spending",
                                                        "updated_at",
                                                        "visit_count"};
static_assert(std::ranges::is_sorted(kPageColumns));

const std::string& page_columns() {
    static const std::string columns = [] {
        std::string cols;
        for (auto c : kPageColumns) cols += (cols.empty() ? "" : ", ") + std::string(c);
        return cols;
    }();
    return columns;
}

// How each column of the page is read, worked out once from its name.
enum class Kind { required_text, real, integer, text, phone };

constexpr Kind kind_of(std::string_view col) {
    if (col == "id" || col == "name") return Kind::required_text;
    if (col == "total_spending" || col == "balance") return Kind::real;
    if (col == "visit_count" || col == "points") return Kind::integer;
    if (col == "phone") return Kind::phone;
    return Kind::text;
}

constexpr auto kPageKinds = [] {
    std::array<Kind, kPageColumns.size()> kinds{};
    for (std::size_t i = 0; i < kPageColumns.size(); ++i) kinds[i] = kind_of(kPageColumns[i]);
    return kinds;
}();

// Writes one row of the page; false when a value cannot be read (a null id or name, a text
// where a number belongs), and the caller takes the row back. Null numbers read as 0.
bool write_page_row(JsonWriter& w, const db::Row& r, bool sensitive) {
    w.begin_object();
    for (int i = 0; i < static_cast<int>(kPageColumns.size()); ++i) {
        w.plain_key(kPageColumns[i]);
        switch (kPageKinds[i]) {
            case Kind::required_text: {
                auto v = r.opt_text_view(i);
                if (!v || !*v) return false;
                w.string(**v);
                break;
            }
            case Kind::real: {
                auto v = r.opt_real(i);
                if (!v) return false;
                w.number(v->value_or(0.0));
                break;
            }
            case Kind::integer: {
                auto v = r.opt_i64(i);
                if (!v) return false;
                w.integer(v->value_or(0));
                break;
            }
            case Kind::text:
            case Kind::phone: {
                auto v = r.opt_text_view(i);
                if (!v) return false;
                if (!*v)
                    w.null();
                else if (kPageKinds[i] == Kind::phone)
                    w.string(*mask_phone(std::string(**v), sensitive));
                else
                    w.string(**v);
                break;
            }
        }
    }
    w.end_object();
    return true;
}

// The page: newest visit first, customers never seen last. "search" matches names, and phones
// only for a caller who may see them (a masked phone must not be probed digit by digit);
// "member_level"/"memberLevel" keeps one level. "total" counts the customers in scope.
ApiResult<std::string> get_customers(BridgeCtx& ctx) {
    PageArgs page = read_page_args(ctx.args());
    const Json* level = member(ctx.args(), "member_level");
    if (!level) level = member(ctx.args(), "memberLevel");
    commands::customer::CustomerQuery query(
        {.scope = customer_scope_of(ctx.caller()),
         .search = arg_string(member(ctx.args(), "search")),
         .search_phones = ctx.sensitive,
         .member_level = arg_string(level),
         .order = commands::customer::CustomerOrder::last_visit,
         .limit = {.per_page = page.per_page, .offset = page.offset()}});
    auto st = query.rows(ctx.conn, page_columns());
    if (!st) return std::unexpected(query_failed());
    // Written as the rows are read: a page is a few hundred bytes a customer.
    JsonWriter w;
    w.reserve(16 * 1024);
    w.begin_object();
    w.key("data");
    w.begin_array();
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        auto before = w.mark();
        if (!write_page_row(w, st->row(), ctx.sensitive)) w.rewind(before);
    }
    w.end_array();
    // A failed count is 0: the page still goes out.
    auto total = query.count(ctx.conn);
    w.key("page");
    w.integer(page.page);
    w.key("per_page");
    w.integer(page.per_page);
    w.key("total");
    w.integer(total.value_or(0));
    w.end_object();
    auto text = std::move(w).take();
    if (!text) return std::unexpected(query_failed());
    return std::move(*text);
}

// The 13 members of one customer; null for no such customer, one out of scope or any failure.
ApiResult<Json> get_customer(BridgeCtx& ctx) {
    std::string id = arg_string(member(ctx.args(), "id")).value_or("");
    auto st =
        commands::customer::CustomerQuery({.scope = customer_scope_of(ctx.caller()), .id = id})
            .rows(ctx.conn,
                  "id, name, phone, gender, birthday, member_level, tags, total_spending, "
                  "visit_count, last_visit, balance, points, join_date");
    if (!st) return Json(nullptr);
    auto more = st->step();
    if (!more || !*more) return Json(nullptr);
    auto row = [&](const db::Row& r) -> Result<Json> {
        auto phone = POS_TRY(r.opt_text(2));
        Json j = Json::object();
        j["id"] = POS_TRY(r.text(0));
        j["name"] = POS_TRY(r.text(1));
        j["phone"] = phone ? Json(*mask_phone(phone, ctx.sensitive)) : Json(nullptr);
        j["gender"] = POS_TRY(text_or_null(r, 3));
        j["birthday"] = POS_TRY(text_or_null(r, 4));
        j["member_level"] = POS_TRY(text_or_null(r, 5));
        j["tags"] = POS_TRY(text_or_null(r, 6));
        j["total_spending"] = POS_TRY(r.opt_real(7)).value_or(0.0);
        j["visit_count"] = POS_TRY(r.opt_i64(8)).value_or(0);
        j["last_visit"] = POS_TRY(text_or_null(r, 9));
        j["balance"] = POS_TRY(r.opt_real(10)).value_or(0.0);
        j["points"] = POS_TRY(r.opt_i64(11)).value_or(0);
        j["join_date"] = POS_TRY(text_or_null(r, 12));
        return j;
    }(st->row());
    return row ? std::move(*row) : Json(nullptr);
}

}  // namespace

// A caller who sees masked phones and sends the masked phone back unchanged keeps the stored
// phone: the mask never overwrites it. The checked mask goes to the Caller, which the row reads.
RuleStop keep_masked_phone(BridgeCtx& ctx) {
    if (ctx.sensitive) return std::nullopt;
    const Json& args = ctx.args();
    const Json* data = args.contains("data") ? &args["data"] : &args;
    if (!data->is_object()) return std::nullopt;
    auto phone = data->find("phone");
    if (phone == data->end() || !phone->is_string()) return std::nullopt;
    std::string id = arg_string(member(args, "id")).value_or("");
    auto st = commands::customer::CustomerQuery({.id = id}).rows(ctx.conn, "phone");
    if (!st) return std::nullopt;
    auto more = st->step();
    if (!more || !*more) return std::nullopt;
    auto stored = st->row().opt_text(0);
    if (stored && *stored && mask_phone(*stored, false) == phone->get<std::string>())
        ctx.checked.masked_phone = phone->get<std::string>();
    return std::nullopt;
}

// A device's photo is a PNG or JPEG image of at most 5 MiB, as on the photo route. A photo
// that does not decode is left to the row, which answers its own failure.
RuleStop check_photo(BridgeCtx& ctx) {
    const Json* data = member(ctx.args(), "data");
    const Json& photo = data && data->is_object() ? *data : ctx.args();
    auto text = arg_string(member(photo, "image_data"));
    if (!text) return std::nullopt;
    auto bytes = decode_data_url_image(*text);
    if (!bytes) return std::nullopt;
    if (auto image = check_upload_image(*bytes, kMaxPhotoBytes); !image)
        return ApiResult<Json>(std::unexpected(std::move(image).error()));
    return std::nullopt;
}

void register_queries(Queries& q) {
    q.written_query("get_customers", &get_customers);
    q.query("get_customer", &get_customer);
}

}  // namespace pos::lan::bridge::customer
