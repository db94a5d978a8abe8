// The bridge's own answers of the customers family: the customer page (by last visit, scoped,
// searchable, phones masked) and the single customer; and the family's rules: the step before
// update_customer that keeps a stored phone which a device sends back masked, a photo's checks,
// and the key a change of the balance or the points needs.
#include <array>

#include "commands/customer/customer.hpp"
#include "commands/customer/list.hpp"
#include "core/json_writer.hpp"
#include "core/phone_mask.hpp"
#include "lan/access/images.hpp"
#include "lan/access/rules.hpp"
#include "lan/bridge/bridge.hpp"
#include "lan/records.hpp"

namespace pos::lan::bridge::customer {

namespace {

using dispatch::lan_read::arg_string;
using dispatch::lan_read::member;

// The members of one customer.
constexpr std::array<std::string_view, 13> kOneCustomer{
    "id",           "name",   "phone",          "gender",      "birthday",
    "member_level", "tags",   "total_spending", "visit_count", "last_visit",
    "balance",      "points", "join_date"};

// The page: newest visit first, customers never seen last. "search" matches names, and phones
// only for a caller who may see them (a masked phone must not be probed digit by digit);
// "member_level"/"memberLevel" keeps one level. "total" counts the customers in scope.
ApiResult<std::string> get_customers(BridgeCtx& ctx) {
    PageArgs page = read_page_args(ctx.args());
    const Json* level = member(ctx.args(), "member_level");
    if (!level) level = member(ctx.args(), "memberLevel");
    commands::customer::CustomerQuery query(
        {.scope = customer_scope(ctx.caller()),
         .search = arg_string(member(ctx.args(), "search")),
         .search_phones = ctx.sensitive,
         .member_level = arg_string(level),
         .order = commands::customer::CustomerOrder::last_visit,
         .limit = {.per_page = page.per_page, .offset = page.offset()}});
    // Every member of the customer's field list.
    static const db::RowShape shape = customer_shape();
    auto st = query.rows(ctx.conn, shape.select_list());
    if (!st) return std::unexpected(query_failed());
    // Written as the rows are read: a page is a few hundred bytes a customer, reserved at once
    // so that the text is never moved to a larger buffer while it grows.
    JsonWriter w;
    w.reserve(static_cast<std::size_t>(page.per_page) * 640 + 256);
    w.begin_object();
    w.key("data");
    w.begin_array();
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        auto before = w.mark();
        // A row that does not read (a null id or name, a text where a number belongs) is left
        // out; null numbers read as 0.
        if (!shape.write(w, st->row(), ctx.sensitive)) w.rewind(before);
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

// One customer; null for no such customer, one out of scope or any failure.
ApiResult<Json> get_customer(BridgeCtx& ctx) {
    static const db::RowShape shape = customer_shape(kOneCustomer);
    std::string id = arg_string(member(ctx.args(), "id")).value_or("");
    auto st = commands::customer::CustomerQuery({.scope = customer_scope(ctx.caller()), .id = id})
                  .rows(ctx.conn, shape.select_list());
    if (!st) return Json(nullptr);
    auto more = st->step();
    if (!more || !*more) return Json(nullptr);
    auto row = shape.json(st->row(), ctx.sensitive);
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

// The balance and the points are the shop's money: a create or an update whose data sets them
// to other values than the stored ones (a new customer's other than 0) needs
// customer.adjust_balance, or the whole write is refused before anything is stored. The data
// is read as the row reads it ("data", else the whole arguments; the record's own keys), so
// that the figures compared are the figures the row would write. A caller without the key who
// sends the stored figures keeps them: checked.holdings_kept tells the row. Data that does not
// read is left to the row, which answers its own failure.
RuleStop check_holdings(BridgeCtx& ctx) {
    using commands::customer::CustomerData;
    using commands::customer::Holdings;
    if (has_permission(ctx.caller().keys, "customer.adjust_balance")) return std::nullopt;
    auto data = dispatch::read_arg(ctx.call, dispatch::record<CustomerData>("data"));
    if (!data || (!data->balance && !data->points)) return std::nullopt;
    Holdings held;
    if (ctx.call.name != "create_customer") {
        auto id = dispatch::read_arg(ctx.call, dispatch::text("id"));
        if (!id) return std::nullopt;
        auto stored = commands::customer::load_holdings(ctx.conn, *id);
        if (!stored) return ApiResult<Json>(std::unexpected(query_failed()));
        // An unknown customer is the row's answer: it writes nothing.
        if (!*stored) return std::nullopt;
        held = **stored;
    }
    if (commands::customer::changes_holdings(*data, held))
        return ApiResult<Json>(std::unexpected(ApiError{403, "无权调整余额或积分"}));
    ctx.checked.holdings_kept = true;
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
    q.rule({"customer_photo", &check_photo, nullptr});
    q.rule({"masked_phone", &keep_masked_phone, nullptr});
    q.rule({"customer_holdings", &check_holdings, nullptr});
}

}  // namespace pos::lan::bridge::customer
