// Paths from outside: only a backup-named file inside this computer's backup folders passes,
// and from then on only its canonical path is used.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "commands/backup/backup.hpp"
#include "platform/machine_id.hpp"
#include "security/storage/sealed.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSqliteSignature{"SQLite format 3\0", 16};

// Whole components: /a/backups2 is not inside /a/backups.
bool lies_inside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

}  // namespace

bool has_sqlite_signature(std::string_view bytes) {
    return bytes.size() >= kSqliteSignature.size() && bytes.starts_with(kSqliteSignature);
}

Result<fs::path> validate_backup_path(const std::string& backup_path) {
    fs::path given(backup_path);
    if (!is_backup_file_name(given)) return fail("只能操作系统生成的备份文件");
    std::error_code ec;
    fs::path canonical = fs::canonical(given, ec);
    if (ec) return fail("备份文件不存在");
    std::vector<fs::path> allowed{POS_TRY(get_backups_dir())};
    if (auto configured = backup_path_setting()) {
        std::error_code st;
        if (fs::exists(fs::symlink_status(*configured, st)) && !st)
            allowed.emplace_back(*configured);
    }
    for (const auto& folder : allowed) {
        std::error_code cf;
        fs::path real = fs::canonical(folder, cf);
        if (cf) continue;
        if (lies_inside(canonical, real)) return canonical;
    }
    return fail("只能操作本机备份目录内的备份文件");
}

Result<bool> is_plain_database_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("读取备份文件失败: " + std::string(std::strerror(errno)));
    char head[kSqliteSignature.size()];
    in.read(head, sizeof head);
    if (in.bad()) return fail("读取备份文件失败: read error");
    return has_sqlite_signature(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

namespace {

// A descriptor closed on every path.
struct ReadFile {
    int fd = -1;
    ~ReadFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads exactly `n` bytes; error: the operating system's reason.
Status read_exactly(int fd, char* out, std::size_t n) {
    std::size_t at = 0;
    while (at < n) {
        ssize_t got = ::read(fd, out + at, n - at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        if (got == 0) return fail("unexpected end of file");
        at += static_cast<std::size_t>(got);
    }
    return ok();
}

BackupBytes allocate(std::size_t size) {
    BackupBytes b;
    b.bytes.reset(static_cast<unsigned char*>(sqlite3_malloc64(size == 0 ? 1 : size)));
    b.size = size;
    return b;
}

}  // namespace

Result<BackupBytes> load_backup_bytes(const fs::path& path, bool sealed_only) {
    constexpr const char* kUnreadable = "读取备份文件失败: ";
    ReadFile in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0)
        return fail(kUnreadable + std::string(std::strerror(errno)));
    const auto size = static_cast<std::size_t>(st.st_size);
    char head[security::storage::kSealHeaderSize] = {};
    const std::size_t head_size = std::min(size, sizeof head);
    POS_TRY_CTX(read_exactly(in.fd, head, head_size), kUnreadable);

    if (has_sqlite_signature(std::string_view(head, head_size))) {
        if (sealed_only) return fail(kNotSealed);
        auto image = allocate(size);
        if (!image.bytes) return fail(kUnreadable + std::string("out of memory"));
        auto* out = reinterpret_cast<char*>(image.bytes.get());
        std::copy_n(head, head_size, out);
        POS_TRY_CTX(read_exactly(in.fd, out + head_size, size - head_size), kUnreadable);
        return image;
    }

    // Decrypted in place, one piece after another, into the buffer that becomes the database;
    // the bytes count only once the tag at the end has been accepted.
    constexpr const char* kForeign = "备份无法在本机解密，可能属于其他电脑或文件已损坏";
    if (size < security::storage::kSealOverheadSize) return fail(kForeign);
    auto id = platform::machine_id();
    if (!id) return fail(kForeign);
    auto unsealer = security::storage::Unsealer::begin(std::string_view(head, head_size), *id);
    if (!unsealer) return fail(kForeign);
    auto image = allocate(size - security::storage::kSealOverheadSize);
    if (!image.bytes) return fail(kUnreadable + std::string("out of memory"));
    auto* out = reinterpret_cast<char*>(image.bytes.get());
    for (std::size_t at = 0; at < image.size; at += kImageChunk) {
        std::size_t n = std::min(kImageChunk, image.size - at);
        POS_TRY_CTX(read_exactly(in.fd, out + at, n), kUnreadable);
        if (!unsealer->update(std::string_view(out + at, n), out + at)) return fail(kForeign);
    }
    char tag[security::storage::kSealOverheadSize - security::storage::kSealHeaderSize];
    POS_TRY_CTX(read_exactly(in.fd, tag, sizeof tag), kUnreadable);
    if (!unsealer->finish(std::string_view(tag, sizeof tag))) return fail(kForeign);
    if (!has_sqlite_signature(std::string_view(out, image.size))) {
        return fail("备份解密后不是有效数据库文件");
    }
    image.decrypted = true;
    return image;
}

Status delete_backup(std::string backup_path) {
    auto canonical = POS_TRY(validate_backup_path(backup_path));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(canonical, ec))) return ok();
    fs::remove(canonical, ec);
    if (ec) return fail("删除备份失败: " + ec.message());
    std::error_code mf;
    fs::remove(manifest_path_of(canonical), mf);
    return ok();
}

}  // namespace pos::commands::backup
