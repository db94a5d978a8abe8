// Backups of the store database: sealed copies bound to this computer, their manifests, and the
// commands that create, check, verify, restore, list and delete them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"
#include "core/result.hpp"
#include "db/sqlite.hpp"
#include "platform/files.hpp"
#include "security/storage/sealed.hpp"

namespace pos::commands::backup {

struct BackupInfo {
    std::string id;
    std::string filename;
    std::string path;
    std::uint64_t size_bytes = 0;
    std::string size_display;
    std::string created_at;
    std::string backup_type;
    bool encrypted = true;
    bool verified = false;
    std::vector<std::string> contains;
    // A backup this program made whose file has gone (removed, a stick not plugged in).
    bool missing = false;

    static constexpr auto fields() {
        using R = BackupInfo;
        return std::tuple{field("id", &R::id),
                          field("filename", &R::filename),
                          field("path", &R::path),
                          field("size_bytes", &R::size_bytes),
                          field("size_display", &R::size_display),
                          field("created_at", &R::created_at),
                          field("backup_type", &R::backup_type),
                          field("encrypted", &R::encrypted),
                          field("verified", &R::verified),
                          field("contains", &R::contains),
                          field("missing", &R::missing)};
    }
};

struct BackupStats {
    std::uint32_t total_backups = 0;
    std::uint64_t total_size_bytes = 0;
    std::string total_size_display;
    std::optional<std::string> last_backup_time;
    std::optional<std::string> last_backup_type;
    bool auto_backup_enabled = false;
    std::uint32_t auto_backup_interval_hours = 24;
    std::optional<std::string> next_auto_backup;

    static constexpr auto fields() {
        using R = BackupStats;
        return std::tuple{field("total_backups", &R::total_backups),
                          field("total_size_bytes", &R::total_size_bytes),
                          field("total_size_display", &R::total_size_display),
                          field("last_backup_time", &R::last_backup_time),
                          field("last_backup_type", &R::last_backup_type),
                          field("auto_backup_enabled", &R::auto_backup_enabled),
                          field("auto_backup_interval_hours", &R::auto_backup_interval_hours),
                          field("next_auto_backup", &R::next_auto_backup)};
    }
};

// What a restore of a backup would leave behind of the live store: the rows written after the
// backup's snapshot time (`since`, "YYYY-MM-DD HH:MM:SS"), which then remain only in the
// restore's safety copy. A count the store cannot answer (a damaged table) is null.
struct RestoreLoss {
    std::string since;
    std::optional<std::int64_t> orders = 0;
    std::optional<std::int64_t> payments = 0;
    std::optional<std::int64_t> customers = 0;

    static constexpr auto fields() {
        using R = RestoreLoss;
        return std::tuple{field("since", &R::since), field("orders", &R::orders),
                          field("payments", &R::payments), field("customers", &R::customers)};
    }
};

// ---- files and manifests ----

// "backups" in the data directory, created when missing.
Result<std::filesystem::path> get_backups_dir();
bool is_backup_file_name(const std::filesystem::path& path);
// The manifest beside a backup: the extension "bak" replaced by "manifest.json".
std::filesystem::path manifest_path_of(const std::filesystem::path& backup);
// Stamps the live database with this computer's identifier and the time.
Status write_backup_binding();
std::string format_file_size(std::uint64_t bytes);
// The six display labels every BackupInfo carries.
std::vector<std::string> content_labels();
// The backup_path setting when it is a non-empty text.
std::optional<std::string> backup_path_setting();

// ---- database images ----

// The pieces in which images are read, sealed and written.
inline constexpr std::size_t kImageChunk = std::size_t{1} << 20;

// Receives an image piece by piece, in order; an error ends the stream.
using ImageSink = std::function<Status(std::string_view)>;
// Hands `sink` a consistent page-for-page image of the live store, read while other
// connections may write, standing alone without a write-ahead log. Gives the number of tables
// in the image. Errors: the database's text, or the sink's own.
// With `check`, the image is first proved sound by PRAGMA quick_check on the same snapshot;
// a fault found marks the store damaged and fails with kStoreDamaged before the sink gets a byte.
Result<std::int64_t> stream_store_image(const ImageSink& sink, bool check = false);
inline constexpr const char* kStoreDamaged = "数据库已损坏，备份未创建";
// Whether a backup and a restore run their quick_check of the image: always, but for the
// backup benchmark's figures without it (HARLUN_BACKUP_CHECK=off).
bool image_checks_on();

// PRAGMA quick_check of `conn` on a thread of its own, started at once, so that an image is
// checked while it is copied. Left without its verdict (the copy failed), the check is
// interrupted and joined.
class QuickCheckBeside {
  public:
    explicit QuickCheckBeside(db::Connection conn);
    ~QuickCheckBeside();
    QuickCheckBeside(const QuickCheckBeside&) = delete;
    QuickCheckBeside& operator=(const QuickCheckBeside&) = delete;
    // Waits for the check: whether the image passed (db::passes_quick_check's answer).
    Result<bool> verdict();

  private:
    db::Connection conn_;
    std::optional<Result<bool>> verdict_;
    std::thread thread_;
};

// A backup sealed for this computer while it is written: plaintext goes in piece by piece and
// only the container reaches the disk, through a PendingFile. With `prove`, the container is
// checked as it is written: every piece of ciphertext handed to the file is decrypted again
// under this computer's key, and commit() takes the file in place only once the tag accepts
// them all and the plaintext starts as a database (kNotProven otherwise), so that no second
// read of the finished file is needed. Errors: "加密备份文件失败: {}", "写入加密备份失败: {}".
class SealedFile {
  public:
    static Result<SealedFile> create(const std::filesystem::path& target, bool prove = false);
    Status write(std::string_view plain);
    Status commit();

  private:
    SealedFile(platform::PendingFile file, security::storage::Sealer sealer)
        : file_(std::move(file)), sealer_(std::move(sealer)) {}
    platform::PendingFile file_;
    security::storage::Sealer sealer_;
    std::string out_;
    std::optional<security::storage::Unsealer> proof_;
    std::string back_;
    bool proven_start_ = false;
};
inline constexpr const char* kNotProven = "备份验证失败：加密备份无法解密";

// Seals a consistent image of the live store into `target` as it is read; a failure to read
// the store carries `prefix`, one to seal or write its own text. The image's table count.
// `check` as for stream_store_image; `prove` as for SealedFile.
Result<std::int64_t> seal_store_image(const std::filesystem::path& target,
                                      const std::string& prefix, bool check = false,
                                      bool prove = false);

// ---- temporary files and the record of backups ----

// Backups, restores and downloads write their temporary files one at a time: the removal of
// leftovers (below) never meets the file of one still running.
std::mutex& backup_files_mutex();
// Removes what an interrupted backup, restore or download left in `folder`: the hidden
// ".harlunai*.tmp-*" files of unfinished writes (in the program's own backups folder, every
// hidden ".*.tmp-*" file). Called with backup_files_mutex held.
void remove_unfinished_files(const std::filesystem::path& folder);
// The same at start-up for the data directory, the backups folder and the configured folder.
void remove_unfinished_files_at_start();

// Every backup this program made, wherever it was written: "backup_records.json" in the data
// directory (outside the store, so that a restore keeps it). Called with backup_files_mutex
// held; a failure to write the record is one line on standard error.
void record_backup(const std::filesystem::path& file);
// Drops the record of `file`; whether there was one.
bool forget_backup(const std::filesystem::path& file);
struct BackupRecord {
    std::string path;
    std::string created_at;
};
std::vector<BackupRecord> read_backup_records();
// Whether `file` is one of the recorded backups.
bool is_recorded(const std::filesystem::path& file);

// ---- create ----

Result<BackupInfo> create_backup(std::string backup_type, std::string destination);
// Seals the bytes of `source` as they lie into `target` (atomically written).
Status seal_file_copy(const std::filesystem::path& source, const std::filesystem::path& target);
// PRAGMA quick_check on an opened backup: "备份文件已损坏" when it finds a fault.
inline constexpr const char* kBackupDamaged = "备份文件已损坏";
Status check_image_integrity(db::Connection& image);
// Size floor, decryption on this computer, at least 5 tables.
Status check_backup_readable(const std::filesystem::path& path);
// The same check for a backup this program has just sealed from an image of `tables` tables,
// its container proven as it was written (SealedFile's `prove`): the file's size and the count.
Status check_sealed_readable(const std::filesystem::path& path, std::int64_t tables);
// The readability check, handing back the opened database on success; with sealed_only a plain
// SQLite file is refused (kNotSealed). With verify_as_read, opened by open_backup_as_read: its
// container is judged only where a check fails (container_first) or by the caller's reading.
Result<db::Connection> open_readable_backup(const std::filesystem::path& path,
                                            bool sealed_only = false, bool verify_as_read = false);
// `found`, a check's answer on a backup whose container may not be judged yet: a refusal is
// given only once the container passed, its own verdict coming first, as when the container
// was checked before anything was read.
Status container_first(db::Connection& image, Status found);
Status prune_old_backups();

// ---- paths, reading, deleting ----

Result<std::filesystem::path> validate_backup_path(const std::string& backup_path);
// The same for a device: only inside the program's own backups folder, never the configured
// backup folder.
Result<std::filesystem::path> validate_device_backup_path(const std::string& backup_path);
// Opens a backup read-only where it lies, a sealed one decrypted page by page as SQLite reads
// it once its tag has passed; nothing decrypted is held beyond one piece or reaches the disk.
// With sealed_only a plain SQLite file is refused (kNotSealed) before it is read. Errors:
// "读取备份文件失败: {}", "备份无法在本机解密，可能属于其他电脑或文件已损坏",
// "备份解密后不是有效数据库文件", "无法打开备份文件: {}".
Result<db::Connection> open_backup_file(const std::filesystem::path& path,
                                        bool sealed_only = false);
inline constexpr const char* kUndecryptable = "备份无法在本机解密，可能属于其他电脑或文件已损坏";
inline constexpr const char* kNotADatabase = "备份解密后不是有效数据库文件";
// The same open for a reader that goes through every page in order (a restore's copy): a sealed
// container is not checked first but by that reading itself, pieces read in order decrypted
// and authenticated in the one pass. Nothing it reads is known authentic, nor may anything
// made of it be used, until finish_backup_container accepted the tag. Errors as
// open_backup_file's, less those of the container.
Result<db::Connection> open_backup_as_read(const std::filesystem::path& path,
                                           bool sealed_only = false);
// The container's verdict for a backup opened by open_backup_as_read: what the reading left is
// authenticated and the tag checked (ok at once for a plain file, or one opened by
// open_backup_file). Errors: kUndecryptable, kNotADatabase, "读取备份文件失败: {}".
Status finish_backup_container(db::Connection& opened);
// Hands `sink` the database image of a backup opened by open_backup_file or
// open_backup_as_read, piece by piece in order (a log-mode header reads as a plain one), as
// one reading: a container opened by open_backup_as_read is authenticated by it, its verdict
// then given by finish_backup_container. Errors: the reading's, kUndecryptable, the sink's.
Status copy_backup_image(db::Connection& opened, const ImageSink& sink);
// A second reader of a backup `opened` by open_backup_file or open_backup_as_read, for another
// thread: the same open file, its container not checked again, read a page at a time. Errors
// as open_backup_file's.
Result<db::Connection> open_backup_twin(db::Connection& opened);
// Whether the bytes start with the SQLite file signature.
bool has_sqlite_signature(std::string_view bytes);
// Whether the file starts as a plain SQLite database (not sealed); error "读取备份文件失败: {}".
Result<bool> is_plain_database_file(const std::filesystem::path& path);
Status delete_backup(std::string backup_path);

// ---- verify ----

Result<std::string> verify_backup(std::string backup_path);
Result<std::string> verify_backup_contents(db::Connection& conn,
                                           const std::filesystem::path& canonical,
                                           std::uint64_t size);
Status check_backup_binding(db::Connection& conn, const std::filesystem::path& canonical);
Status check_backup_table_count(db::Connection& conn);

// ---- restore ----

// The store's start checks, as the program runs them when it starts (db::init_db and the steps
// after it: statistics, the integrity check), registered by the program's set-up. A restore
// and a new blank store run them again on the store they put in place, so that the running
// program takes it as a restart would: a refusal met at start is over, an older store is
// migrated. They count no backups (the store file is there, or the owner chose a new one).
// Without one registered, init_db alone. Run while the store is held exclusively (an
// ExclusiveStore), without backup_files_mutex.
using StoreStart = std::function<Status()>;
void set_store_start(StoreStart start);
Status run_store_start();

// Answers "数据恢复成功。…" once the start checks (run_store_start) took the restored store; a
// store they refuse answers the refusal, the restored file staying in place.
Result<std::string> restore_backup(std::string backup_path);
// A new blank store in place of one whose file is gone while backups of it are there
// (db::StoreCondition::missing_beside_backups), asked for by the owner: "已新建空白门店".
// Refused on any other store.
Result<std::string> create_blank_store();
// Errors: the backup path's texts, "无法读取备份时间" for a file not named by its time.
Result<RestoreLoss> get_restore_loss(std::string backup_path);
// A restore asked for by a device: only an administrator's account, and only a sealed backup
// (refused before anything is written).
inline constexpr const char* kNotSealed = "设备只能恢复加密备份";
inline constexpr const char* kRestoreNeedsAdmin = "只有管理员账号可以从设备恢复备份";
Result<std::string> restore_sealed_backup(std::string backup_path);
Result<std::int64_t> count_schema_objects(db::Connection& conn);

// ---- listing ----

void scan_backup_dir(const std::filesystem::path& folder, std::vector<BackupInfo>& out);
Result<std::string> query_backup_path_setting(db::Connection& conn);
Result<std::vector<BackupInfo>> list_backups();
// The backups found while there is no store file to read: those of the backups folder and
// those recorded elsewhere whose file is there (the configured folder is a setting of the
// store). Never opens the store. The start-up's db::BackupCounter.
std::size_t count_backups_without_store();
Result<BackupStats> get_backup_stats();

// A connection to the store file for replacing its content whole while the store is held
// exclusively: adjacent writes reach the file in large pieces, with SQLite's guarantees
// unchanged. One such connection at a time. Error: the database's text.
Result<db::Connection> open_store_for_bulk_write(const std::filesystem::path& file);
// A database file holding an image written whole, not yet in place (a restore's replacement of
// the store), for the few changes made to it before it is: no journal, no flushes of its own
// (the caller flushes the finished file), writes gathered as by open_store_for_bulk_write.
// Error: the database's text.
Result<db::Connection> open_image_file(const std::filesystem::path& file);

// ---- shared helpers ----

// Copies every page of one database into another in one step (the online backup API).
Status copy_database_into(db::Connection& to, db::Connection& from);

}  // namespace pos::commands::backup
