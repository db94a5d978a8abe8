// An image a device uploads (an order's signature, a customer's photo), as the upload routes
// and the bridge's photo rule both check it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "lan/http_types.hpp"

namespace pos::lan::access {

// A data URL's payload (after the first ",") or bare Base64, decoded strictly.
Result<std::string> decode_data_url_image(std::string_view text);

// An uploaded image: PNG or JPEG by its first bytes (400 "图片格式不支持"), at most max_bytes
// decoded (413 "图片过大").
inline constexpr std::size_t kMaxSignatureBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxPhotoBytes = 5 * 1024 * 1024;
ApiResult<void> check_upload_image(std::string_view bytes, std::size_t max_bytes);

}  // namespace pos::lan::access
