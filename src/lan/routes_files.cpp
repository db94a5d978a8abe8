// Order signatures and device photos, stored as files in the data directory. The signature
// folder and its "{order_id}_{uuid}.png" names are shared with the orders family, whose one
// file rule the read-back uses, so the phone and the desktop show the same signature. Every
// file is written under a temporary name that no read-back matches and takes its name only
// once complete.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "commands/order/order.hpp"
#include "core/text.hpp"
#include "lan/access/images.hpp"
#include "lan/access/rules.hpp"
#include "lan/idempotency.hpp"
#include "lan/routes.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::lan {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSignatureSaveFailed = "签名保存失败";
constexpr const char* kSignatureReadFailed = "签名读取失败";
constexpr const char* kNoSignature = "签名不存在";
constexpr const char* kPhotoSaveFailed = "照片保存失败";
constexpr const char* kNoPhoto = "请上传照片文件";
// A device signs an order a few times at most; more is someone filling the disk.
constexpr std::size_t kMaxSignaturesPerOrder = 5;

// ---- multipart/form-data ----

// The value of one parameter of a header value such as
// `form-data; name="photo"; filename="a.jpg"` (quoted or bare, name compared without case).
std::optional<std::string> header_parameter(std::string_view value, std::string_view want) {
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t eq = value.find('=', i);
        if (eq == std::string_view::npos) return std::nullopt;
        std::string key = ascii_lower(trim(value.substr(i, eq - i)));
        std::size_t j = eq + 1;
        std::string v;
        if (j < value.size() && value[j] == '"') {
            for (++j; j < value.size() && value[j] != '"'; ++j) {
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                v += value[j];
            }
            if (j >= value.size()) return std::nullopt;  // an unterminated quote
            ++j;
        } else {
            std::size_t end = value.find(';', j);
            v = trim(value.substr(j, end == std::string_view::npos ? end : end - j));
            j = end == std::string_view::npos ? value.size() : end;
        }
        if (key == want) return v;
        i = value.find(';', j);
    }
    return std::nullopt;
}

// The form field name of a part, from its header block.
std::optional<std::string> part_name(std::string_view headers) {
    for (const auto& line : split(headers, '\n')) {
        std::string l = line;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        auto colon = l.find(':');
        if (colon == std::string::npos) continue;
        if (!iequals_ascii(trim(l.substr(0, colon)), "content-disposition")) continue;
        return header_parameter(l.substr(colon + 1), "name");
    }
    return std::nullopt;
}

// The content of the first part with one of the names; other parts are skipped. 400
// "请上传照片文件" when the parts end first or the stream is malformed before it, 400
// "照片数据无效" when that part is cut off.
ApiResult<std::string_view> take_part(std::string_view body, const std::string& boundary,
                                      std::initializer_list<std::string_view> names) {
    const std::string delimiter = "--" + boundary;
    const std::string next_delimiter = "\r\n" + delimiter;
    std::size_t at = body.starts_with(delimiter) ? 0 : body.find(next_delimiter);
    if (at == std::string_view::npos) return api_fail(400, kNoPhoto);
    if (at != 0) at += 2;
    for (;;) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return api_fail(400, kNoPhoto);  // the closing delimiter
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
        if (body.substr(at, 2) != "\r\n") return api_fail(400, kNoPhoto);
        at += 2;
        std::size_t headers_end = body.find("\r\n\r\n", at);
        // A part without headers starts its content at once.
        std::string_view headers;
        std::size_t content;
        if (body.substr(at, 2) == "\r\n") {
            content = at + 2;
        } else if (headers_end == std::string_view::npos) {
            return api_fail(400, kNoPhoto);
        } else {
            headers = body.substr(at, headers_end - at);
            content = headers_end + 4;
        }
        auto name = part_name(headers);
        bool wanted = name && std::find(names.begin(), names.end(), *name) != names.end();
        std::size_t end = body.find(next_delimiter, content);
        if (end == std::string_view::npos) return api_fail(400, wanted ? "照片数据无效" : kNoPhoto);
        if (wanted) return body.substr(content, end - content);
        at = end + 2;
    }
}

}  // namespace

bool is_safe_order_id(std::string_view id) {
    const auto* s = reinterpret_cast<const uint8_t*>(id.data());
    auto n = static_cast<int32_t>(id.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;  // not UTF-8
        if (c == '-' || c == '_') continue;
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        auto type = u_charType(c);
        if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER)
            continue;
        return false;
    }
    return true;
}

namespace {

HttpReply store_signature(RouteCtx& ctx, const std::string& file_id) {
    auto body = body_record<SignatureRequest>(*ctx.body);
    const std::string& order_id = body.order_id;
    const std::string& image = body.image_data;
    // An order outside the session's order scope is as unknown as a missing one.
    if (!access::order_in_scope(ctx.db(), ctx.caller, order_id))
        return error_reply({404, "订单不存在"});
    auto dir = POS_TRY_API(api_or(commands::order::signature_dir(), {500, kUnavailable}));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return error_reply({500, kSignatureSaveFailed});
    if (!is_safe_order_id(order_id)) return error_reply({400, "无效的订单ID"});
    auto bytes =
        POS_TRY_API(api_or(access::decode_data_url_image(image), {400, "签名图片数据无效"}));
    POS_TRY_API(access::check_upload_image(bytes, access::kMaxSignatureBytes));
    if (commands::order::count_signature_files(dir, order_id) >= kMaxSignaturesPerOrder)
        return error_reply({429, "签字次数过多"});
    auto charge = POS_TRY_API(access::charge_upload(ctx.db(), ctx.account().account_id,
                                                    bytes.size(), kSignatureSaveFailed));
    fs::path file = dir / (order_id + "_" + file_id + ".png");
    if (!platform::write_file_atomically(file, bytes)) {
        db::refund_image(ctx.db(), charge);
        return error_reply({500, kSignatureSaveFailed});
    }
    return json_reply(OJson(SignatureUploadResponse{true, order_id, "签名已保存"}));
}

}  // namespace

HttpReply handle_upload_signature(RouteCtx& ctx) {
    return route_once(ctx, "/api/signatures", store_signature);
}

HttpReply handle_get_signature(RouteCtx& ctx) {
    const std::string& order_id = ctx.req.params.at("order_id");
    if (!access::order_in_scope(ctx.db(), ctx.caller, order_id))
        return error_reply({404, kNoSignature});
    auto dir = POS_TRY_API(api_or(commands::order::signature_dir(), {500, kUnavailable}));
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return error_reply({404, kNoSignature});
    auto newest = POS_TRY_API(
        api_or(commands::order::newest_signature_file(dir, order_id), {500, kSignatureReadFailed}));
    if (!newest) return error_reply({404, kNoSignature});
    auto bytes =
        POS_TRY_API(api_or(platform::read_file_bytes(*newest), {500, kSignatureReadFailed}));
    HttpReply r;
    r.content_type = "image/png";
    r.body = std::move(bytes);
    return r;
}

namespace {

HttpReply store_photo(RouteCtx& ctx, const std::string& file_id) {
    // The router let only a multipart type with a boundary through.
    auto boundary = multipart_boundary(*ctx.req.header("content-type"));
    auto content = POS_TRY_API(take_part(ctx.req.body, *boundary, {"photo", "image"}));
    // A photo belongs to a customer the session may see.
    auto customer = take_part(ctx.req.body, *boundary, {"customer_id", "customerId"});
    if (!customer || !access::customer_in_scope(ctx.db(), ctx.caller, trim(*customer)))
        return error_reply({404, "客户不存在"});
    POS_TRY_API(access::check_upload_image(content, access::kMaxPhotoBytes));
    auto data = POS_TRY_API(api_or(platform::ensure_data_dir(), {500, kUnavailable}));
    fs::path dir = data / "photos";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return error_reply({500, kPhotoSaveFailed});
    // The disk is the shop's: every photo counts against the account's daily quota.
    auto charge = POS_TRY_API(access::charge_upload(ctx.db(), ctx.account().account_id,
                                                    content.size(), kPhotoSaveFailed));
    const std::string& id = file_id;
    std::string url = id + ".jpg";
    if (!platform::write_file_atomically(dir / url, content)) {
        db::refund_image(ctx.db(), charge);
        return error_reply({500, kPhotoSaveFailed});
    }
    return json_reply(OJson(PhotoUploadResponse{true, id, url, "照片已上传"}));
}

}  // namespace

HttpReply handle_upload_photo(RouteCtx& ctx) {
    return route_once(ctx, "/api/photos", store_photo);
}

}  // namespace pos::lan
