/*
 * Decodes an uploaded image's text, checks its format and size, and counts it against the
 * account's quota. The steps depend on that order, since the checks and the charge work on decoded
 * bytes, and each failure carries its own message.
 */
#include "lan/access/images.hpp"

#include "core/base64.hpp"

namespace pos::lan::access {

// "data:image/png;base64,iVBO" leaves "iVBO" to decode. Without a comma the text stays whole, and
// its ":" then fails the strict decoding.
Result<std::string> decode_data_url_image(std::string_view text) {
    if (text.starts_with("data:"))
        if (auto comma = text.find(','); comma != std::string_view::npos)
            text.remove_prefix(comma + 1);
    auto bytes = base64_decode_strict(text);
    if (!bytes) return fail("Base64 decode error: " + bytes.error());
    return bytes;
}

ApiResult<void> check_upload_image(std::string_view bytes, std::size_t max_bytes) {
    static constexpr std::string_view kPngMagic{"\x89PNG\r\n\x1a\n", 8};
    static constexpr std::string_view kJpegMagic{"\xff\xd8\xff", 3};
    // Format comes before size, so an oversized file of another kind answers 400. Exactly
    // max_bytes still passes.
    if (!bytes.starts_with(kPngMagic) && !bytes.starts_with(kJpegMagic))
        return api_fail(400, "图片格式不支持");
    if (bytes.size() > max_bytes) return api_fail(413, "图片过大");
    return {};
}

ApiResult<db::ImageCharge> charge_upload(db::Connection& c, const std::string& account_id,
                                         std::size_t bytes, std::string_view save_failed) {
    using Kind = db::ImageRefusal::Kind;
    auto charge = db::charge_image(c, account_id, bytes);
    if (charge) return *charge;
    switch (charge.error().kind) {
        case Kind::disk_low:
            return api_fail(507, charge.error().text);
        case Kind::quota_reached:
            return api_fail(429, charge.error().text);
        case Kind::store_failed:
            break;
    }
    return api_fail(500, std::string(save_failed));
}

}  // namespace pos::lan::access
