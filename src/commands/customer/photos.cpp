// Customer photos: files under customer_photos/{folder}/ in the data directory, one row each.
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/customer/customer.hpp"
#include "commands/customer/rows.hpp"
#include "core/base64.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/image_quota.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::commands::customer {

namespace fs = std::filesystem;

namespace {

// Upload builds each stored path with this prefix, and resolve_photo_path accepts only paths below
// it. Changing the value makes the paths of existing rows fail to resolve: their images drop out
// of the list and their files stay behind on delete.
constexpr const char* kPhotoFolder = "customer_photos";
// 10 * 1024 * 1024 is 10,485,760 bytes, measured on the decoded image and not on the longer base64
// text. An image of just that size is still accepted.
constexpr std::size_t kMaxPhotoBytes = 10 * 1024 * 1024;

// Keeps ASCII letters, digits, '-' and '_' and drops the rest, so no dot or separator reaches the
// path: "ab/../c1" becomes "abc1". Two ids can share a folder ("a b" and "ab"); the uuid in each
// file name keeps their files apart. The result may be empty, which the upload refuses.
std::string folder_name_of(const std::string& customer_id) {
    std::string out;
    for (char ch : customer_id) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            ch == '-' || ch == '_')
            out += ch;
    }
    return out;
}

struct ImageType {
    // Without the leading dot; the upload adds the dot when it builds the file name.
    std::string extension;
    std::string mime;
};

// The declared type decides the extension; the bytes are not inspected.
std::optional<ImageType> accepted_type(std::string_view mime) {
    // Both spellings are accepted, but the answer carries image/jpeg only. The match is exact, so
    // a type in capitals is refused.
    if (mime == "image/jpeg" || mime == "image/jpg") return ImageType{"jpg", "image/jpeg"};
    if (mime == "image/png") return ImageType{"png", "image/png"};
    if (mime == "image/webp") return ImageType{"webp", "image/webp"};
    return std::nullopt;
}

// Works back from the stored file to its type, since the row keeps no MIME type. The extension is
// lowered first, so "A.PNG" gives image/png; an unknown or missing extension counts as JPEG.
std::string mime_of_extension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ext == "webp") return "image/webp";
    if (ext == "png") return "image/png";
    return "image/jpeg";
}

Result<std::string> read_file(const fs::path& file) {
    std::error_code ec;
    // With the error_code overload a missing file or a failed lookup gives false instead of
    // throwing, so both end in this failure.
    if (!fs::is_regular_file(file, ec)) return fail("not a file: " + file.string());
    auto bytes = platform::read_file_bytes(file);
    if (!bytes) return fail("cannot open " + file.string());
    return bytes;
}

std::string data_url(const std::string& mime, const std::string& bytes) {
    return fmt::format("data:{};base64,{}", mime, base64_encode(bytes));
}

Status check_customer_exists(db::Connection& conn, const std::string& customer_id) {
    // POS_TRY returns from the lambda and not from the function, so a failed prepare and a failed
    // read both arrive in count and get the same prefix below.
    auto count = [&]() -> Result<std::int64_t> {
        auto st = POS_TRY(conn.prepare("SELECT COUNT(*) FROM customers WHERE id = ?1"));
        const db::Param params[] = {customer_id};
        return read_single_count(st, params);
    }();
    if (!count) return fail("检查客户失败: " + count.error());
    // An unknown customer gets its own message, apart from a query that failed.
    if (*count == 0) return fail("客户不存在");
    return ok();
}

Result<CustomerPhoto> insert_photo_row(db::Connection& conn, const std::string& customer_id,
                                       const std::string& file_name, const std::string& rel_path,
                                       const CustomerPhotoData& data) {
    // Builds the record the caller will return, then writes the same values, so the answer needs
    // no second read. image_data stays unset here; the upload fills it in.
    CustomerPhoto p;
    p.id = new_uuid();
    p.customer_id = customer_id;
    p.file_name = file_name;
    p.file_path = rel_path;
    p.note = data.note.value_or("");
    // An absent source counts as "pc", while a given but unknown one is stored as "other".
    // "tablet" stays "tablet"; "kiosk" becomes "other".
    if (!data.source)
        p.source = "pc";
    else if (*data.source == "pc" || *data.source == "mobile" || *data.source == "tablet")
        p.source = *data.source;
    else
        p.source = "other";
    p.created_by = data.created_by;
    p.created_at = now_text();
    p.updated_at = p.created_at;
    // ?8 is bound once and used twice, so created_at and updated_at start out equal.
    auto inserted = conn.execute(
        "INSERT INTO customer_photos (id, customer_id, file_name, file_path, note, source, "
        "created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        {p.id, p.customer_id, p.file_name, p.file_path, p.note, p.source, p.created_by,
         p.created_at});
    if (!inserted) return fail("保存客户照片记录失败: " + inserted.error());
    return p;
}

}  // namespace

Result<fs::path> resolve_photo_path(const std::string& stored_path) {
    // A stored path is only ever followed inside the customer photo folder: a row that names
    // an absolute path or climbs out of the folder cannot make the list read, or the delete
    // remove, any other file.
    fs::path rel(stored_path);
    // The root checks are needed beside is_absolute: on Windows "C:x" and "\x" are not absolute,
    // yet joining either to the data directory would replace part of it.
    if (stored_path.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        return fail("照片路径无效");
    fs::path dir = POS_TRY(platform::ensure_data_dir());
    // Normalizing folds ".." away before the comparison, so "customer_photos/../x" is judged as
    // "x" in the data directory and refused.
    fs::path base = (dir / kPhotoFolder).lexically_normal();
    fs::path file = (dir / rel).lexically_normal();
    auto is_inside = [](const fs::path& f, const fs::path& b) {
        // The relative path is "." for the folder itself, starts with ".." for anything outside it
        // and is empty when the two cannot be related. All three are refused, so the folder can
        // never be the result.
        fs::path inside = f.lexically_relative(b);
        return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
    };
    if (!is_inside(file, base)) return fail("照片路径无效");
    // Nor through a link in the folder that points elsewhere.
    std::error_code ec;
    // weakly_canonical follows links in the part of the path that exists and accepts a missing
    // tail. The upload needs that, because it resolves the path before the file is written.
    fs::path real_base = fs::weakly_canonical(base, ec);
    // Skipped once the base has failed, since a successful second call would clear ec and hide the
    // first error.
    fs::path real_file = ec ? fs::path() : fs::weakly_canonical(file, ec);
    if (ec || !is_inside(real_file, real_base)) return fail("照片路径无效");
    return file;
}

void remove_photo_file(const std::string& stored_path) {
    auto file = resolve_photo_path(stored_path);
    std::error_code ec;
    // Best effort: a path that does not resolve, a missing file and a directory are passed over,
    // and a failed removal is not reported.
    if (file && fs::exists(*file, ec) && !fs::is_directory(*file, ec)) fs::remove(*file, ec);
}

Result<CustomerPhoto> upload_customer_photo(std::string customer_id, CustomerPhotoData data,
                                            std::optional<std::string> account) {
    auto conn = POS_TRY(db::get_connection());
    std::string folder = folder_name_of(customer_id);
    if (folder.empty()) return fail("无效的客户编号");

    // These views point into data.image_data, so data must not be moved from or changed while they
    // are in use.
    std::string_view image = data.image_data;
    std::string_view mime = "image/jpeg";
    std::string_view payload = image;
    // For "data:image/png;base64,AAAA" the comma is at 21, the header is "image/png;base64" and
    // the type is "image/png". Text without the prefix is taken as bare base64 of a JPEG.
    if (image.starts_with("data:")) {
        auto comma = image.find(',');
        if (comma == std::string_view::npos) return fail("照片数据格式无效");
        std::string_view header = image.substr(5, comma - 5);
        mime = header.substr(0, header.find(';'));
        payload = image.substr(comma + 1);
    }
    auto type = accepted_type(mime);
    if (!type) return fail("仅支持 JPG、PNG、WebP 照片");
    auto bytes = POS_TRY_CTX(base64_decode_strict(payload), "照片数据解析失败: ");
    if (bytes.empty()) return fail("照片数据为空");
    if (bytes.size() > kMaxPhotoBytes) return fail("照片不能超过 10MB");

    // The customer is checked before any file is written, so a refused upload leaves nothing.
    POS_TRY(check_customer_exists(conn, customer_id));

    // Counted before its file is written, given back when the photo is not stored after all.
    return db::store_image(account, bytes.size(), [&]() -> Result<CustomerPhoto> {
        // The time goes down to the second only; the uuid separates uploads made within the same
        // second.
        std::string file_name = fmt::format("{}_{}.{}", now_local().format("%Y%m%d%H%M%S"),
                                            new_uuid(), type->extension);
        std::string rel_path = fmt::format("{}/{}/{}", kPhotoFolder, folder, file_name);
        fs::path file = POS_TRY(resolve_photo_path(rel_path));
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) return fail("创建客户照片目录失败: " + ec.message());
        // The file comes before the row, so a failed write leaves no row that names a missing
        // image.
        POS_TRY_CTX(platform::write_whole_file(file, bytes), "保存照片文件失败: ");

        auto photo = insert_photo_row(conn, customer_id, file_name, rel_path, data);
        if (!photo) {
            // Takes the file back when its row was not stored. The error of the insert is
            // returned, whatever the removal does.
            fs::remove(file, ec);
            return fail(std::move(photo).error());
        }
        photo->image_data = data_url(type->mime, bytes);
        return photo;
    });
}

Result<std::vector<CustomerPhoto>> get_customer_photos(std::string customer_id) {
    auto conn = POS_TRY(db::get_connection());
    auto st = POS_TRY_CTX(
        conn.prepare(
            "SELECT * FROM customer_photos WHERE customer_id = ?1 ORDER BY created_at DESC"),
        "查询客户照片记录失败: ");
    POS_TRY_CTX(st.bind({customer_id}), "查询客户照片记录失败: ");
    // A row that cannot be read fails the whole list, unlike the file problems handled below.
    auto photos = POS_TRY_CTX(st.collect(db::read_row<CustomerPhoto>), "读取客户照片记录失败: ");
    // A missing or unreadable file leaves the photo listed without its image.
    for (auto& p : photos) {
        auto file = resolve_photo_path(p.file_path);
        if (!file) continue;
        auto bytes = read_file(*file);
        if (!bytes) continue;
        p.image_data = data_url(mime_of_extension(*file), *bytes);
    }
    return photos;
}

Status delete_customer_photo(std::string photo_id) {
    auto conn = POS_TRY(db::get_connection());
    // The path must be read before the delete, because the row is what tells where the file is.
    auto path = [&]() -> Result<std::string> {
        auto st = POS_TRY(conn.prepare("SELECT file_path FROM customer_photos WHERE id = ?1"));
        const db::Param params[] = {photo_id};
        return read_single_text(st, params);
    }();
    if (!path) return fail("照片记录不存在");
    auto deleted = conn.execute("DELETE FROM customer_photos WHERE id = ?1", {photo_id});
    if (!deleted) return fail("删除客户照片记录失败: " + deleted.error());
    // The row is gone; a file that cannot be found or removed does not fail the delete.
    remove_photo_file(*path);
    return ok();
}

Result<int> remove_unclaimed_device_photos(std::chrono::seconds age) {
    fs::path dir = POS_TRY(platform::ensure_data_dir()) / "photos";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    auto cutoff = fs::file_time_type::clock::now() - age;
    // Candidates are gathered first and removed later, so the directory does not change under the
    // iterator, and no connection is opened when nothing is old enough.
    std::vector<fs::path> old;
    // increment(ec) reports a failure instead of throwing. The loop then ends with ec set, and the
    // check after it returns 0 instead of working from a partial listing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry has its own error code, so one unreadable file is skipped without ending the
        // scan.
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe) continue;
        auto written = it->last_write_time(fe);
        if (!fe && written < cutoff) old.push_back(it->path());
    }
    if (ec || old.empty()) return 0;
    auto conn = POS_TRY(db::get_connection());
    int removed = 0;
    for (const auto& file : old) {
        // instr, not LIKE: a file name holds no pattern characters to escape.
        auto named = conn.query_value<std::int64_t>(
            "SELECT EXISTS(SELECT 1 FROM customers WHERE instr(avatar, ?1) > 0) "
            "OR EXISTS(SELECT 1 FROM employees WHERE instr(avatar, ?1) > 0) "
            "OR EXISTS(SELECT 1 FROM products WHERE instr(image, ?1) > 0) "
            "OR EXISTS(SELECT 1 FROM customer_photos WHERE instr(file_path, ?1) > 0)",
            {file.filename().string()});
        // A store that cannot answer keeps every file: nothing is removed on a guess.
        if (!named) return fail(named.error());
        if (*named != 0) continue;
        std::error_code re;
        // A file that is already gone or cannot be removed is not counted, and the loop goes on
        // with the next.
        if (fs::remove(file, re) && !re) ++removed;
    }
    return removed;
}

}  // namespace pos::commands::customer
