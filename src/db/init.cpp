#include "db/init.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "db/heap.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/seed.hpp"
#include "db/store.hpp"
#include "db/summaries.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::db {

namespace {

// The file's user_version; a failed read or a value outside 0..2^32-1 counts as 0.
std::uint32_t stored_version(Connection& c) {
    auto v = c.query_value<std::int64_t>("PRAGMA user_version");
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(*v);
}

std::string foreign_text(const std::filesystem::path& file) {
    return fmt::format("数据库文件不是有效的门店数据：{}", file.string());
}

std::string too_new_text(std::uint32_t version) {
    return fmt::format("数据库版本 {} 高于本程序支持的版本 {}，请升级程序", version,
                       kSchemaVersion);
}

std::string damaged_text(const std::filesystem::path& file) {
    return damaged_store_text(file);
}

std::string missing_text(std::size_t backups) {
    return fmt::format("未找到数据库文件，但发现 {} 个备份：请从备份恢复，或确认新建空白门店",
                       backups);
}

std::string unwritable_text(const std::filesystem::path& dir) {
    return fmt::format("数据文件夹无法写入（只读或无权限）：{}", dir.string());
}

std::string unwritable_file_text(const std::filesystem::path& file) {
    return fmt::format("数据库文件无法写入（只读或无权限）：{}", file.string());
}

// Whether the store file is there but this program may not write it: marked read-only (no
// write bit, which root would otherwise write through) or closed to this user. No descriptor
// is opened: closing one would drop the locks SQLite holds on the file in this process.
bool file_is_unwritable(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0;
}

// The name a new store is made and seeded under, beside the store; it takes the store's name
// only when whole. One at a time (under the folder lock), so one name.
std::filesystem::path new_store_path(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".tmp-new");
}

// A file and the journal, log and shared-memory files SQLite keeps beside it.
void remove_with_companions(const std::filesystem::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ec);
}

std::uint32_t big_endian_u32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Whether a rollback journal holds pages to put back: one with its header (magic, record
// count, ..., the sector size at offset 20) and more than that header's sector. A journal that
// stops at its header, or whose header was zeroed, restores nothing.
bool journal_holds_content(const std::filesystem::path& journal) {
    std::ifstream in(journal, std::ios::binary);
    if (!in) return false;
    unsigned char head[28] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() < static_cast<std::streamsize>(sizeof head)) return false;
    static constexpr unsigned char kMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
    std::uint32_t sector = big_endian_u32(head + 20);
    if (sector < 512 || sector > 65536 || (sector & (sector - 1)) != 0) sector = 512;
    std::error_code ec;
    auto size = std::filesystem::file_size(journal, ec);
    return !ec && size > sector;
}

// Whether a write-ahead log holds any frame past its 32-byte header.
bool log_holds_content(const std::filesystem::path& log) {
    std::error_code ec;
    auto size = std::filesystem::file_size(log, ec);
    return !ec && size > 32;
}

// What an earlier program left when its first start, which made the store in place, was cut:
// a zero-length store file whose journal and log hold nothing.
bool is_cut_first_start(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
    return !journal_holds_content(file.string() + "-journal") &&
           !log_holds_content(file.string() + "-wal");
}

// Whether a file can be made in `dir`: by making one, which meets a read-only mount and a
// folder closed to this user alike (a permission check alone passes for root on both).
bool folder_is_writable(const std::filesystem::path& dir) {
    auto probe = dir / fmt::format(".write-check-{}", ::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// An exclusive lock on "harlunai.db.lock" beside the store, released when dropped.
struct FolderLock {
    int fd = -1;
    explicit FolderLock(int f) : fd(f) {}
    FolderLock(FolderLock&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock() {
        if (fd >= 0) ::close(fd);  // closing the only descriptor ends the flock
    }
};

Result<FolderLock> lock_store_folder(const std::filesystem::path& dir) {
    auto path = dir / (std::string(kStoreFileName) + ".lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(fmt::format("Failed to open database: {}", std::strerror(errno)));
    FolderLock lock(fd);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return fail(fmt::format("Failed to open database: {}", std::strerror(errno)));
    }
    return lock;
}

Status refuse(const std::filesystem::path& file, StoreCondition condition, std::string text) {
    set_store_condition(file, condition, text);
    return fail(std::move(text));
}

// What a failed step met: a damaged or foreign file, or something else (a full disk, a lock),
// by its failure's kind, else by the code its connection was left with.
Fault::Kind damage_of(const Error& failure, sqlite3* db) {
    const Fault::Kind kind = fault_of(failure).kind;
    if (kind != Fault::other || !db) return kind;
    return fault_kind(sqlite3_extended_errcode(db));
}

bool met_damage(Fault::Kind kind) {
    return kind == Fault::corrupt || kind == Fault::not_a_database;
}

// A failed set-up step on a damaged or foreign file records that condition; other failures
// (a full disk, a lock) are passed on as they are.
Status classify_failure(const std::filesystem::path& file, Status failed, sqlite3* db) {
    if (failed) return failed;
    switch (damage_of(failed.error(), db)) {
        case Fault::not_a_database:
            return refuse(file, StoreCondition::foreign, foreign_text(file));
        case Fault::corrupt:
            return refuse(file, StoreCondition::damaged, damaged_text(file));
        default:
            return failed;
    }
}

Status migrate_and_seed(Connection& conn, std::uint32_t version, PasswordHasher hash) {
    POS_TRY(recover_unfinished_rebuilds(conn));
    POS_TRY(create_tables(conn));
    POS_TRY(create_service_tables(conn));
    POS_TRY(run_column_migrations(conn));
    POS_TRY(create_extra_indexes(conn));
    POS_TRY(create_summaries(conn));
    if (version < static_cast<std::uint32_t>(kSchemaVersion)) POS_TRY(migrate_to_v2(conn));
    return seed_default_data(conn, hash);
}

// A new store: made and seeded under new_store_path, flushed, and renamed into place, then the
// folder flushed, so that a start cut at any moment leaves no store file or a whole one.
// Called under the folder lock, where no store file is.
Status make_new_store(const std::filesystem::path& file, PasswordHasher hash) {
    const auto fresh = new_store_path(file);
    struct Discard {
        const std::filesystem::path& path;
        bool placed = false;
        ~Discard() {
            if (!placed) remove_with_companions(path);
        }
    } discard{fresh};
    remove_with_companions(fresh);
    // The owner's alone from the start, as the store is (its log files take its mode).
    POS_TRY_CTX(platform::make_owner_only_file(fresh), "Failed to create database: ");
    {
        auto conn = POS_TRY(Connection::open(fresh));
        // Nobody else sees this file and it is flushed whole below: its journal stays in
        // memory and no write waits for the disk.
        POS_TRY(
            conn.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; "
                      "PRAGMA foreign_keys = ON;"));
        POS_TRY(migrate_and_seed(conn, 0, hash));
        // The store's own journal mode, kept in the file's header.
        POS_TRY(conn.exec("PRAGMA journal_mode = WAL;"));
    }  // closing the only connection folds its log into the file and removes it
    POS_TRY_CTX(platform::flush_to_disk(fresh), "Failed to create database: ");
    // A log or journal left by a store that is gone would be read as the new file's own.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::error_code ec;
        std::filesystem::remove(file.string() + suffix, ec);
    }
    if (::rename(fresh.c_str(), file.c_str()) != 0)
        return fail("Failed to create database: " + platform::system_error_text(errno));
    discard.placed = true;
    return platform::flush_to_disk(file.parent_path());
}

// Damage in pages no statement reads for a long time is found by the check again every
// 6 hours of uptime.
constexpr auto kCheckEvery = std::chrono::hours(6);

// The one running integrity check, so that the exit can interrupt it.
struct IntegrityCheck {
    std::mutex m;
    std::condition_variable cv;
    bool ending = false;
    bool stopped = false;  // the worker ended: the store was refused
    sqlite3* running = nullptr;
    std::thread worker;

    ~IntegrityCheck() {
        {
            std::lock_guard lock(m);
            ending = true;
            if (running) sqlite3_interrupt(running);
        }
        cv.notify_all();
        if (worker.joinable()) worker.join();
    }
};

IntegrityCheck& integrity_check() {
    static IntegrityCheck c;
    return c;
}

}  // namespace

Status check_store_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return ok();
    // The database header: the signature, and the schema version at offset 60 (big-endian).
    char header[100] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("Failed to open database: {}", std::strerror(errno)));
    in.read(header, sizeof header);
    static constexpr char kSignature[] = "SQLite format 3";  // with its NUL: 16 bytes
    if (in.gcount() < static_cast<std::streamsize>(sizeof header) ||
        std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        return refuse(file, StoreCondition::foreign, foreign_text(file));
    }
    std::uint32_t bits = 0;
    for (int i = 60; i < 64; ++i) bits = bits << 8 | static_cast<unsigned char>(header[i]);
    // A signed number: a negative one counts as 0, as init_db reads it.
    const auto version = static_cast<std::uint32_t>(std::max(0, static_cast<std::int32_t>(bits)));
    if (version > static_cast<std::uint32_t>(kSchemaVersion)) {
        return refuse(file, StoreCondition::too_new, too_new_text(version));
    }
    return ok();
}

Result<bool> passes_quick_check(Connection& c) {
    auto verdict = [&]() -> Result<std::string> {
        auto st = POS_TRY(c.prepare("PRAGMA quick_check"));
        if (!POS_TRY(st.step())) return std::string("ok");
        return POS_TRY(st.row().get<std::string>(0));
    }();
    if (verdict) return *verdict == "ok";
    if (met_damage(damage_of(verdict.error(), c.raw()))) return false;
    return fail(verdict.error());
}

Status check_store_integrity() {
    auto file = POS_TRY(store_path());
    if (auto refused = store_refusal()) return fail(*refused);
    // Read-only, as the backup checks its image: on a connection that may write, SQLite also
    // evaluates every row's CHECK constraints, three times the cost of the pages' own check
    // and nothing a damaged file shows.
    auto conn = POS_TRY(open_read_only(file));
    auto& check = integrity_check();
    {
        std::lock_guard lock(check.m);
        check.running = conn.raw();
    }
    auto passed = passes_quick_check(conn);
    {
        std::lock_guard lock(check.m);
        check.running = nullptr;
    }
    if (!passed) return fail(passed.error());
    if (!*passed) return refuse(file, StoreCondition::damaged, damaged_text(file));
    return ok();
}

std::string mark_store_damaged() {
    auto file = store_path();
    std::filesystem::path at = file ? *file : std::filesystem::path(kStoreFileName);
    return refuse(at, StoreCondition::damaged, damaged_text(at)).error();
}

void start_store_integrity_check(std::function<void(const std::string&)> damaged) {
    auto& check = integrity_check();
    std::lock_guard lock(check.m);
    // One at a time; one that ended on a refused store starts again for the store a restore put
    // in its place.
    if (check.ending || (check.worker.joinable() && !check.stopped)) return;
    if (check.worker.joinable()) check.worker.join();
    check.stopped = false;
    check.worker = std::thread([damaged = std::move(damaged), &check] {
        // Until the store is refused (a later check could only repeat it) or the program ends.
        for (;;) {
            auto checked = check_store_integrity();
            if (!checked && store_refusal()) {
                {
                    // Before it is told: a start that follows the news finds this check over.
                    std::lock_guard lock(check.m);
                    check.stopped = true;
                }
                if (damaged) damaged(checked.error());
                std::fprintf(stderr, "Database integrity check: %s\n", checked.error().c_str());
                return;
            }
            if (!checked)
                std::fprintf(stderr, "Database integrity check: %s\n", checked.error().c_str());
            std::unique_lock lock(check.m);
            if (check.cv.wait_for(lock, kCheckEvery, [&] { return check.ending; })) return;
        }
    });
}

namespace {

// init_db, and with `only_new` the owner's new blank store: no backups are counted, and a store
// file there by then (another program made one meanwhile) is left alone and told in `found`.
Status open_store(PasswordHasher hash, const BackupCounter& backups, bool only_new,
                  bool* found = nullptr) {
    keep_freed_heap();
    auto made = store_path();
    if (!made) {
        // No data folder and none can be made there: the same refusal as a read-only one.
        auto dir = platform::user_data_dir();
        if (!dir) return fail(made.error());
        return refuse(*dir / kStoreFileName, StoreCondition::unwritable, unwritable_text(*dir));
    }
    const auto file = *made;
    const auto dir = file.parent_path();
    if (!folder_is_writable(dir))
        return refuse(file, StoreCondition::unwritable, unwritable_text(dir));
    // Held until the store is made and seeded: a second program started at the same moment
    // waits here instead of making a second one.
    auto held = POS_TRY(lock_store_folder(dir));
    // A new store a cut start left under its temporary name.
    remove_with_companions(new_store_path(file));
    if (file_is_unwritable(file))
        return refuse(file, StoreCondition::unwritable, unwritable_file_text(file));
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (only_new && existed) {
        *found = true;
        return ok();
    }
    // An earlier program's first start cut short is made anew, unless backups lie beside it:
    // then the empty file may stand for a lost store and stays refused for the owner to choose.
    if (is_cut_first_start(file) && !(backups && backups() > 0)) remove_with_companions(file);
    POS_TRY(check_store_file(file));
    const bool made_new = !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (made_new && backups) {
        if (auto n = backups(); n > 0)
            return refuse(file, StoreCondition::missing_beside_backups, missing_text(n));
    }
    if (made_new) POS_TRY(make_new_store(file, hash));
    auto opened = get_connection();
    if (!opened) return classify_failure(file, status_of(opened), nullptr);
    auto& conn = *opened;

    if (!made_new) {
        const std::uint32_t version = stored_version(conn);
        if (version > static_cast<std::uint32_t>(kSchemaVersion)) {
            return refuse(file, StoreCondition::too_new, too_new_text(version));
        }
        auto set_up = migrate_and_seed(conn, version, hash);
        if (!set_up) return classify_failure(file, set_up, conn.raw());
    }

    // The owner's new store is told by the start checks that follow its making.
    if (only_new) return ok();
    fmt::print("Database initialized successfully. Schema version: {}\n", kSchemaVersion);
    std::fflush(stdout);
    return ok();
}

}  // namespace

Status init_db(PasswordHasher hash, const BackupCounter& backups) {
    return open_store(hash, backups, false);
}

Result<bool> make_blank_store(PasswordHasher hash) {
    bool found = false;
    POS_TRY(open_store(hash, {}, true, &found));
    return !found;
}

Status refresh_statistics(Connection& c) {
    // PRAGMA optimize alone analyses only tables this connection's own queries used, so a
    // store that never had statistics would keep none for its large tables.
    auto has_stat = POS_TRY(c.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_stat1'"));
    bool full = has_stat == 0;
    for (const auto& t : store_tables()) {
        if (full) break;
        // An empty table gets no statistics row, so only tables holding rows count.
        full = POS_TRY(c.query_value<std::int64_t>(
                   fmt::format("SELECT EXISTS (SELECT 1 FROM \"{}\") AND NOT EXISTS (SELECT 1 "
                               "FROM sqlite_stat1 WHERE tbl = ?1)",
                               t.name),
                   {t.name})) != 0;
    }
    if (!full) return c.exec("PRAGMA optimize");
    POS_TRY(c.exec("PRAGMA analysis_limit = 1000"));
    return c.exec("ANALYZE");
}

}  // namespace pos::db
