// What a backup is on disk and in the store: folders, names, manifests, the machine binding,
// database images and the sealed, atomically written files.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "commands/backup/backup.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/record_json.hpp"
#include "core/text.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "platform/config.hpp"
#include "platform/data_dir.hpp"
#include "platform/machine_id.hpp"
#include "security/storage/sealed.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

Result<fs::path> get_backups_dir() {
    auto dir = POS_TRY(platform::ensure_data_dir()) / "backups";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("创建备份目录失败: " + ec.message());
    return dir;
}

bool is_backup_file_name(const fs::path& path) {
    if (!path.has_filename()) return false;
    std::string name = path.filename().string();
    if (!valid_utf8(name)) return false;
    return name.starts_with("harlunai_backup_") && name.ends_with(".bak") &&
           name.find(".db-wal.") == std::string::npos && name.find(".db-shm.") == std::string::npos;
}

fs::path manifest_path_of(const fs::path& backup) {
    fs::path m = backup;
    m.replace_extension("manifest.json");
    return m;
}

Status write_backup_binding() {
    auto id = POS_TRY(platform::machine_id());
    auto conn = POS_TRY(db::get_connection());
    POS_TRY_CTX(conn.exec("CREATE TABLE IF NOT EXISTS backup_metadata "
                          "(key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                "写入备份绑定信息失败: ");
    constexpr const char* kUpsert =
        "INSERT INTO backup_metadata (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    POS_TRY_CTX(conn.execute(kUpsert, {"machine_fingerprint", id}), "写入备份机器信息失败: ");
    POS_TRY_CTX(conn.execute(kUpsert, {"bound_at", now_text()}), "写入备份时间信息失败: ");
    return ok();
}

std::string format_file_size(std::uint64_t bytes) {
    constexpr double kKb = 1024.0, kMb = kKb * 1024, kGb = kMb * 1024;
    double b = static_cast<double>(bytes);
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (b < kMb) return fmt::format("{:.0f} KB", b / kKb);
    if (b < kGb) return fmt::format("{:.1f} MB", b / kMb);
    return fmt::format("{:.2f} GB", b / kGb);
}

std::vector<std::string> content_labels() {
    return {"客户数据", "预约记录", "订单数据", "库存数据", "员工数据", "系统设置"};
}

std::optional<std::string> backup_path_setting() {
    auto v = settings::get_setting("backup_path");
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// ---- database images ----

namespace {

// Copies every page of `from` into `to` in one step, so the copy is one consistent state.
Status copy_database(sqlite3* to, sqlite3* from) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) return fail(sqlite3_errmsg(to));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        if ((rc & 0xff) == SQLITE_FULL) return fail("磁盘空间不足");
        std::string msg = sqlite3_errmsg(to);
        return fail(msg == "not an error" ? std::string(sqlite3_errstr(rc)) : msg);
    }
    return ok();
}

}  // namespace

Status copy_database_into(db::Connection& to, db::Connection& from) {
    return copy_database(to.raw(), from.raw());
}

namespace {

// An image copied from a store in write-ahead mode keeps the log flags in its header; an image
// standing alone (and an in-memory database) reads as a plain one.
void stand_alone(unsigned char* header, std::size_t size) {
    if (size >= 20 && header[18] == 2 && header[19] == 2) header[18] = header[19] = 1;
}

// Hands the image in `data` to the sink piece by piece.
Status feed(const ImageSink& sink, unsigned char* data, std::size_t size) {
    stand_alone(data, size);
    for (std::size_t at = 0; at < size; at += kImageChunk) {
        std::size_t n = std::min(kImageChunk, size - at);
        POS_TRY(sink(std::string_view(reinterpret_cast<const char*>(data + at), n)));
    }
    return ok();
}

// Ends the read transaction it was given on every path.
struct ReadTransaction {
    db::Connection& conn;
    ~ReadTransaction() { (void)conn.exec("ROLLBACK"); }
};

// Whether the store file alone holds the snapshot `conn` reads: in write-ahead mode only when
// a checkpoint by another connection could fold the whole log into it, which it cannot do
// past a running reader's snapshot; from then on no checkpoint writes the pages this snapshot
// reads. A rollback-journal store is kept unchanged by the read lock itself.
Result<bool> file_holds_snapshot(db::Connection& conn) {
    auto mode = POS_TRY(conn.query_value<std::string>("PRAGMA journal_mode"));
    if (mode != "wal") return true;
    auto other = POS_TRY(db::get_connection());
    auto st = POS_TRY(other.prepare("PRAGMA wal_checkpoint(PASSIVE)"));
    if (!POS_TRY(st.step())) return false;
    auto busy = POS_TRY(st.row().get<std::int64_t>(0));
    auto log = POS_TRY(st.row().get<std::int64_t>(1));
    auto folded = POS_TRY(st.row().get<std::int64_t>(2));
    return busy == 0 && log == folded;
}

// The store file's first `size` bytes, read through the connection's own file handle (a
// second descriptor of our own would drop SQLite's locks on the file when closed).
Status stream_store_file(db::Connection& conn, std::uint64_t size, const ImageSink& sink) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(conn.raw(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods) {
        return fail("the store file cannot be read");
    }
    std::string piece(kImageChunk, '\0');
    auto* data = reinterpret_cast<unsigned char*>(piece.data());
    for (std::uint64_t at = 0; at < size; at += kImageChunk) {
        auto n = static_cast<int>(std::min<std::uint64_t>(kImageChunk, size - at));
        int rc = file->pMethods->xRead(file, data, n, static_cast<sqlite3_int64>(at));
        if (rc != SQLITE_OK) return fail(sqlite3_errstr(rc));
        if (at == 0) stand_alone(data, static_cast<std::size_t>(n));
        POS_TRY(sink(std::string_view(piece.data(), static_cast<std::size_t>(n))));
    }
    return ok();
}

Result<std::int64_t> count_tables(db::Connection& conn) {
    return conn.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE type='table'");
}

// The verdict of the quick check of the snapshot copied; a fault marks the store damaged.
Status judge_snapshot(Result<bool> passed) {
    if (POS_TRY(std::move(passed))) return ok();
    (void)db::mark_store_damaged();
    return fail(kStoreDamaged);
}

}  // namespace

QuickCheckBeside::QuickCheckBeside(db::Connection conn)
    : conn_(std::move(conn)), thread_([this] {
          try {
              verdict_ = db::passes_quick_check(conn_);
          } catch (const std::exception& e) {
              verdict_ = fail(e.what());
          }
      }) {}

QuickCheckBeside::~QuickCheckBeside() {
    if (!thread_.joinable()) return;
    sqlite3_interrupt(conn_.raw());
    thread_.join();
}

Result<bool> QuickCheckBeside::verdict() {
    if (thread_.joinable()) thread_.join();
    if (!verdict_) return fail("the check gave no verdict");
    return std::move(*verdict_);
}

bool image_checks_on() {
    return config::env_or("BACKUP_CHECK", "on") != "off";
}

Result<std::int64_t> stream_store_image(const ImageSink& sink, bool check) {
    auto live = POS_TRY(db::get_connection());
    // Usually the file alone holds the snapshot and is streamed as it lies; a snapshot that
    // other writers keep ahead of the file is tried again a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        POS_TRY(live.exec("BEGIN"));
        ReadTransaction reading{live};
        auto tables = POS_TRY(count_tables(live));
        auto page_size = POS_TRY(live.query_value<std::int64_t>("PRAGMA page_size"));
        auto pages = POS_TRY(live.query_value<std::int64_t>("PRAGMA page_count"));
        if (!POS_TRY(file_holds_snapshot(live))) continue;
        const auto size = static_cast<std::uint64_t>(page_size * pages);
        if (!check) {
            POS_TRY(stream_store_file(live, size, sink));
            return tables;
        }
        // From here until `reading` ends no checkpoint writes into the file, and the file
        // holds the whole snapshot: a second connection reading the file alone sees the very
        // pages streamed, and checks them on a thread of its own while they are copied.
        // Nothing reaches the sink's caller as a backup before the verdict.
        auto frozen = POS_TRY(db::open_read_only(sqlite3_db_filename(live.raw(), "main"), true));
        QuickCheckBeside checking(std::move(frozen));
        POS_TRY(stream_store_file(live, size, sink));
        POS_TRY(judge_snapshot(checking.verdict()));
        return tables;
    }
    // Otherwise a copy through SQLite itself, in memory once.
    std::unique_ptr<unsigned char, decltype(&sqlite3_free)> image(nullptr, sqlite3_free);
    sqlite3_int64 size = 0;
    std::int64_t tables = 0;
    {
        auto mem = POS_TRY(db::Connection::open(":memory:"));
        POS_TRY(copy_database(mem.raw(), live.raw()));
        // The pages' check alone, as on the read-only connections of every other check: a
        // connection that may write would also evaluate every row's CHECK constraints.
        POS_TRY(mem.exec("PRAGMA ignore_check_constraints = ON"));
        if (check) POS_TRY(judge_snapshot(db::passes_quick_check(mem)));
        tables = POS_TRY(count_tables(mem));
        image.reset(sqlite3_serialize(mem.raw(), "main", &size, 0));
        if (!image) return fail("out of memory");
    }
    POS_TRY(feed(sink, image.get(), static_cast<std::size_t>(size)));
    return tables;
}

Result<std::int64_t> seal_store_image(const fs::path& target, const std::string& prefix, bool check,
                                      bool prove) {
    auto sealed = POS_TRY(SealedFile::create(target, prove));
    std::optional<std::string> write_error;
    auto tables = stream_store_image(
        [&](std::string_view piece) -> Status {
            auto written = sealed.write(piece);
            if (!written) write_error = written.error();
            return written;
        },
        check);
    if (!tables && tables.error() == kStoreDamaged) return fail(kStoreDamaged);
    if (!tables) return fail(write_error ? *write_error : prefix + tables.error());
    POS_TRY(sealed.commit());
    return tables;
}

Result<SealedFile> SealedFile::create(const fs::path& target, bool prove) {
    auto id = POS_TRY_CTX(platform::machine_id(), "加密备份文件失败: ");
    auto sealer = POS_TRY_CTX(security::storage::Sealer::begin(id), "加密备份文件失败: ");
    std::optional<security::storage::Unsealer> proof;
    if (prove) {
        // Opened as a reader of the finished file would open it: from the header written.
        proof.emplace(POS_TRY_CTX(security::storage::Unsealer::begin(sealer.header(), id),
                                  "加密备份文件失败: "));
    }
    // A backup is not read back: it leaves the page cache to the store as it reaches the disk.
    auto file = POS_TRY_CTX(platform::PendingFile::create(target, true), "写入加密备份失败: ");
    POS_TRY_CTX(file.write(sealer.header()), "写入加密备份失败: ");
    SealedFile made(std::move(file), std::move(sealer));
    made.proof_ = std::move(proof);
    return made;
}

Status SealedFile::write(std::string_view plain) {
    for (std::size_t at = 0; at < plain.size(); at += kImageChunk) {
        auto piece = plain.substr(at, kImageChunk);
        out_.resize(piece.size());
        POS_TRY_CTX(sealer_.update(piece, out_.data()), "加密备份文件失败: ");
        if (proof_) {
            // The very bytes the file gets, decrypted again; their tag is checked at commit.
            back_.resize(out_.size());
            if (!proof_->update(out_, back_.data())) return fail(kNotProven);
            if (!proven_start_ && !back_.empty()) {
                if (!has_sqlite_signature(back_)) return fail(kNotProven);
                proven_start_ = true;
            }
        }
        POS_TRY_CTX(file_.write(out_), "写入加密备份失败: ");
    }
    return ok();
}

Status SealedFile::commit() {
    auto tag = POS_TRY_CTX(sealer_.finish(), "加密备份文件失败: ");
    if (proof_ && (!proven_start_ || !proof_->finish(tag))) return fail(kNotProven);
    POS_TRY_CTX(file_.write(tag), "写入加密备份失败: ");
    POS_TRY_CTX(file_.commit(), "写入加密备份失败: ");
    return ok();
}

}  // namespace pos::commands::backup
