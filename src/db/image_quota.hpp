// The image quota: every image a device stores (a photo, a signature, an avatar, a product
// picture) is counted against its account in the store, at most 200 files and 200 MiB in any
// 24 hours, so that a restart forgets nothing and no road is left uncounted. And every upload,
// on every road, is refused while the data folder's disk has less than its floor free (2 GiB,
// config::upload_free_space_floor), so that a full disk never stops the sales.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"

namespace pos::db {

inline constexpr std::int64_t kImagesPerDay = 200;
inline constexpr std::int64_t kImageBytesPerDay = 200LL * 1024 * 1024;
inline constexpr const char* kImageQuotaReached = "今日上传已达上限";
inline constexpr const char* kDiskSpaceLow = "磁盘空间不足，已停止接收上传";

// The data folder's disk as uploads see it.
struct UploadSpace {
    std::uint64_t free_bytes = 0;   // available to this program
    std::uint64_t floor_bytes = 0;  // below which uploads stop
    bool low = false;               // free_bytes < floor_bytes (or the disk cannot be asked)
};
UploadSpace upload_space();

// Why an image was not taken: each kind with its text.
struct ImageRefusal {
    enum class Kind { disk_low, quota_reached, store_failed } kind;
    std::string text;
};

// One image counted against an account; give it back when the image was not stored after all.
struct ImageCharge {
    std::optional<std::int64_t> row;  // none: counted against no account (the desktop)
};

// An image of `bytes` bytes about to be stored for `account` (none: the desktop window, which
// acts as the store itself and has no quota): refused while the disk is low, or when the
// account's last 24 hours would go past the quota; otherwise counted at once (so that two
// uploads side by side cannot both take the last place).
std::expected<ImageCharge, ImageRefusal> charge_image(Connection& c,
                                                      const std::optional<std::string>& account,
                                                      std::uint64_t bytes);
// Gives a charge back (the write after it failed).
void refund_image(Connection& c, const ImageCharge& charge);

// The bytes of an image held in a text field (an avatar, a product picture): the length of a
// data URL; 0 for anything else (a reference to a file already counted, or no image).
std::uint64_t inline_image_bytes(const std::optional<std::string>& field);

// Runs `write` (returning a Result) as the storing of an image of `bytes` bytes for `account`,
// on a connection of its own: the refusal's text when it is not taken, the charge given back
// when the write fails. Nothing is charged or checked for 0 bytes (no image).
template <class F>
auto store_image(const std::optional<std::string>& account, std::uint64_t bytes, F&& write)
    -> std::invoke_result_t<F> {
    if (bytes == 0) return write();
    Result<Connection> conn = get_connection();
    if (!conn) return fail(conn.error());
    auto charge = charge_image(*conn, account, bytes);
    if (!charge) return fail(charge.error().text);
    auto written = write();
    if (!written) refund_image(*conn, *charge);
    return written;
}

}  // namespace pos::db
