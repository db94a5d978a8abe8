// An image a device uploads (an order's signature, a customer's photo), as the upload routes
// and the bridge's photo rule both check it, and the count of it against the account's quota.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "db/image_quota.hpp"
#include "lan/http_types.hpp"

namespace pos::lan::access {

// A data URL's payload (after the first ",") or bare Base64, decoded strictly.
Result<std::string> decode_data_url_image(std::string_view text);

// An uploaded image: PNG or JPEG by its first bytes (400 "图片格式不支持"), at most max_bytes
// decoded (413 "图片过大").
inline constexpr std::size_t kMaxSignatureBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxPhotoBytes = 5 * 1024 * 1024;
ApiResult<void> check_upload_image(std::string_view bytes, std::size_t max_bytes);

// A checked upload of `bytes` counted against the session's account just before its file is
// written (db::charge_image): 507 with the low disk's text, 429 with the quota's, 500 with the
// route's own `save_failed` text when the count cannot be stored (the image is not saved). A
// write that then fails gives it back (db::refund_image).
ApiResult<db::ImageCharge> charge_upload(db::Connection& c, const std::string& account_id,
                                         std::size_t bytes, std::string_view save_failed);

}  // namespace pos::lan::access
