/*
 * Admits or refuses an image before it is written, by disk space first and then by the account's
 * rows in image_uploads. An admitted image leaves a row there whose id travels in the charge, so
 * the caller can undo it if its write fails. The counts live in the table alone, and rows past the
 * window go when a later charge for that account succeeds.
 */
#include "db/image_quota.hpp"

#include <filesystem>
#include <system_error>

#include "core/clock.hpp"
#include "platform/config.hpp"
#include "platform/data_dir.hpp"

namespace pos::db {

UploadSpace upload_space() {
    UploadSpace s;
    s.floor_bytes = config::upload_free_space_floor();
    auto dir = platform::ensure_data_dir();
    std::error_code ec;
    // A disk that cannot be asked is taken as full: nothing is written on a guess.
    auto space = dir ? std::filesystem::space(*dir, ec) : std::filesystem::space_info{};
    s.free_bytes = dir && !ec ? space.available : 0;
    s.low = s.free_bytes < s.floor_bytes;
    return s;
}

std::expected<ImageCharge, ImageRefusal> charge_image(Connection& c,
                                                      const std::optional<std::string>& account,
                                                      std::uint64_t bytes) {
    using Kind = ImageRefusal::Kind;
    // Tested before the account, so an upload without one, which has no quota, still stops on a
    // low disk.
    if (upload_space().low) return std::unexpected(ImageRefusal{Kind::disk_low, kDiskSpaceLow});
    if (!account) return ImageCharge{};
    auto store_failed = [](const std::string& e) {
        return std::unexpected(ImageRefusal{Kind::store_failed, "上传记录失败: " + e});
    };
    // Takes SQLite's write lock before the count is read, so a second upload counts only after
    // this one's row is committed.
    auto tx = Transaction::immediate(c);
    if (!tx) return store_failed(tx.error());
    const DateTime now = now_local();
    // The count takes rows after this moment and the prune those at or before it, so no row is
    // both counted and deleted.
    const std::string since = now.plus_seconds(-24 * 60 * 60).text();
    auto used = c.query_row(
        "SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM image_uploads WHERE account_id = ?1 AND "
        "created_at > ?2",
        {*account, since}, [](const Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{POS_TRY(r.i64(0)), POS_TRY(r.i64(1))};
        });
    if (!used) return store_failed(used.error());
    // The new image is included: with 199 rows, 199 + 1 = 200 passes; with 200, 201 is refused.
    if (used->first + 1 > kImagesPerDay || static_cast<std::uint64_t>(used->second) + bytes >
                                               static_cast<std::uint64_t>(kImageBytesPerDay))
        return std::unexpected(ImageRefusal{Kind::quota_reached, kImageQuotaReached});
    auto added =
        c.execute("INSERT INTO image_uploads (account_id, bytes, created_at) VALUES (?1, ?2, ?3)",
                  {*account, static_cast<std::int64_t>(bytes), now.text()});
    if (!added) return store_failed(added.error());
    std::int64_t row = c.last_insert_rowid();
    // What has left the window counts no more.
    auto pruned = c.execute("DELETE FROM image_uploads WHERE account_id = ?1 AND created_at <= ?2",
                            {*account, since});
    if (!pruned) return store_failed(pruned.error());
    if (auto done = tx->commit(); !done) return store_failed(done.error());
    return ImageCharge{row};
}

void refund_image(Connection& c, const ImageCharge& charge) {
    if (charge.row) (void)c.execute("DELETE FROM image_uploads WHERE id = ?1", {*charge.row});
}

// Counts the text as stored, prefix included: "data:image/png;base64,AAAA" gives 26, though it
// decodes to 3 bytes.
std::uint64_t inline_image_bytes(const std::optional<std::string>& field) {
    return field && field->starts_with("data:") ? field->size() : 0;
}

}  // namespace pos::db
