// A connection to the store for writing it whole (a restore). SQLite writes a log frame as two
// small writes and folds the log page by page; over a whole database that is millions of
// system calls. This file layer passes everything on to the standard one but gathers adjacent
// writes into large ones. Nothing changes for SQLite's safety: the gathered bytes reach the
// file before every flush to disk, lock change, shared-memory access, read of the same bytes
// and close, so whatever another connection may look at is always written.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "commands/backup/backup.hpp"
#include "commands/backup/file_layer.hpp"

namespace pos::commands::backup {

namespace {

constexpr const char* kBulkVfsName = "harlun-bulk-write";
// The standard layer takes less than 128 KiB per write.
constexpr std::size_t kGather = std::size_t{124} << 10;
constexpr std::size_t kWindow = std::size_t{256} << 10;

struct BulkFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* pending;  // bytes not yet handed on, starting at pending_at
    sqlite3_int64 pending_at;
    // The bytes after the last small read, kept until a lock moves (only then can another
    // connection have changed the part of the file this one reads); own writes go into it.
    std::string* window;
    sqlite3_int64 window_at;
};

std::mutex& files_mutex() {
    static std::mutex m;
    return m;
}
std::set<BulkFile*>& open_files() {
    static std::set<BulkFile*> files;
    return files;
}

BulkFile* of(sqlite3_file* f) {
    return reinterpret_cast<BulkFile*>(f);
}
const sqlite3_io_methods* real_methods(BulkFile* f) {
    return f->real->pMethods;
}

void forget_window(BulkFile* f) {
    f->window->clear();
}

// Copies the part of [at, at + n) that lies in the window between the two.
void overlap_window(BulkFile* f, sqlite3_int64 at, const char* data, std::size_t n) {
    auto& w = *f->window;
    const auto w_end = f->window_at + static_cast<sqlite3_int64>(w.size());
    const auto end = at + static_cast<sqlite3_int64>(n);
    const auto from = std::max(at, f->window_at), to = std::min(end, w_end);
    if (w.empty() || from >= to) return;
    std::memcpy(w.data() + (from - f->window_at), data + (from - at),
                static_cast<std::size_t>(to - from));
}

int flush(BulkFile* f) {
    if (f->pending->empty()) return SQLITE_OK;
    int rc = real_methods(f)->xWrite(f->real, f->pending->data(),
                                     static_cast<int>(f->pending->size()), f->pending_at);
    f->pending->clear();
    return rc;
}

// Another connection may look at anything once locks or shared memory move.
int flush_all() {
    std::lock_guard lock(files_mutex());
    int rc = SQLITE_OK;
    for (BulkFile* f : open_files()) {
        forget_window(f);
        int r = flush(f);
        if (rc == SQLITE_OK) rc = r;
    }
    return rc;
}

int file_close(sqlite3_file* sf) {
    BulkFile* f = of(sf);
    int rc = flush(f);
    {
        std::lock_guard lock(files_mutex());
        open_files().erase(f);
    }
    int closed = real_methods(f)->xClose(f->real);
    delete f->pending;
    delete f->window;
    f->pending = f->window = nullptr;
    return rc == SQLITE_OK ? closed : rc;
}

int file_read(sqlite3_file* sf, void* out, int amount, sqlite3_int64 at) {
    BulkFile* f = of(sf);
    auto& w = *f->window;
    const auto end = at + amount;
    if (!w.empty() && at >= f->window_at &&
        end <= f->window_at + static_cast<sqlite3_int64>(w.size())) {
        std::memcpy(out, w.data() + (at - f->window_at), static_cast<std::size_t>(amount));
        return SQLITE_OK;
    }
    // What is still gathered must be in the file before the file is read.
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    if (static_cast<std::size_t>(amount) * 4 > kWindow) {
        return real_methods(f)->xRead(f->real, out, amount, at);
    }
    w.resize(kWindow);
    int rc = real_methods(f)->xRead(f->real, w.data(), static_cast<int>(w.size()), at);
    if (rc != SQLITE_OK) {
        // Near the end of the file: read just what was asked for.
        forget_window(f);
        return real_methods(f)->xRead(f->real, out, amount, at);
    }
    f->window_at = at;
    std::memcpy(out, w.data(), static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

int file_write(sqlite3_file* sf, const void* data, int amount, sqlite3_int64 at) {
    BulkFile* f = of(sf);
    auto& pending = *f->pending;
    const auto n = static_cast<std::size_t>(amount);
    overlap_window(f, at, static_cast<const char*>(data), n);
    const bool follows =
        !pending.empty() && at == f->pending_at + static_cast<sqlite3_int64>(pending.size());
    if (follows && pending.size() + n <= kGather) {
        pending.append(static_cast<const char*>(data), n);
        return SQLITE_OK;
    }
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    if (n >= kGather) return real_methods(f)->xWrite(f->real, data, amount, at);
    pending.assign(static_cast<const char*>(data), n);
    f->pending_at = at;
    return SQLITE_OK;
}

int file_truncate(sqlite3_file* sf, sqlite3_int64 size) {
    BulkFile* f = of(sf);
    forget_window(f);
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    return real_methods(f)->xTruncate(f->real, size);
}
int file_sync(sqlite3_file* sf, int flags) {
    BulkFile* f = of(sf);
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    return real_methods(f)->xSync(f->real, flags);
}
int file_size(sqlite3_file* sf, sqlite3_int64* size) {
    BulkFile* f = of(sf);
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    return real_methods(f)->xFileSize(f->real, size);
}
int file_lock(sqlite3_file* sf, int level) {
    forget_window(of(sf));
    if (int rc = flush_all(); rc != SQLITE_OK) return rc;
    return real_methods(of(sf))->xLock(of(sf)->real, level);
}
int file_unlock(sqlite3_file* sf, int level) {
    forget_window(of(sf));
    if (int rc = flush_all(); rc != SQLITE_OK) return rc;
    return real_methods(of(sf))->xUnlock(of(sf)->real, level);
}
int file_check_reserved(sqlite3_file* sf, int* out) {
    return real_methods(of(sf))->xCheckReservedLock(of(sf)->real, out);
}
int file_control(sqlite3_file* sf, int op, void* arg) {
    BulkFile* f = of(sf);
    forget_window(f);
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    return real_methods(f)->xFileControl(f->real, op, arg);
}
int file_sector_size(sqlite3_file* sf) {
    return real_methods(of(sf))->xSectorSize(of(sf)->real);
}
int file_characteristics(sqlite3_file* sf) {
    return real_methods(of(sf))->xDeviceCharacteristics(of(sf)->real);
}
int file_shm_map(sqlite3_file* sf, int region, int size, int extend, void volatile** out) {
    if (int rc = flush_all(); rc != SQLITE_OK) return rc;
    return real_methods(of(sf))->xShmMap(of(sf)->real, region, size, extend, out);
}
int file_shm_lock(sqlite3_file* sf, int offset, int n, int flags) {
    if (int rc = flush_all(); rc != SQLITE_OK) return rc;
    return real_methods(of(sf))->xShmLock(of(sf)->real, offset, n, flags);
}
void file_shm_barrier(sqlite3_file* sf) {
    (void)flush_all();
    real_methods(of(sf))->xShmBarrier(of(sf)->real);
}
int file_shm_unmap(sqlite3_file* sf, int remove) {
    if (int rc = flush_all(); rc != SQLITE_OK) return rc;
    return real_methods(of(sf))->xShmUnmap(of(sf)->real, remove);
}

// Version 2 (shared memory for the log index), without memory-mapped reads.
const sqlite3_io_methods* file_methods() {
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.iVersion = 2;
        m.xClose = file_close;
        m.xRead = file_read;
        m.xWrite = file_write;
        m.xTruncate = file_truncate;
        m.xSync = file_sync;
        m.xFileSize = file_size;
        m.xLock = file_lock;
        m.xUnlock = file_unlock;
        m.xCheckReservedLock = file_check_reserved;
        m.xFileControl = file_control;
        m.xSectorSize = file_sector_size;
        m.xDeviceCharacteristics = file_characteristics;
        m.xShmMap = file_shm_map;
        m.xShmLock = file_shm_lock;
        m.xShmBarrier = file_shm_barrier;
        m.xShmUnmap = file_shm_unmap;
        return m;
    }();
    return &methods;
}

sqlite3_vfs* real_vfs() {
    static sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
    return v;
}

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* sf, int flags, int* out_flags) {
    BulkFile* f = of(sf);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->pending = f->window = nullptr;
    f->pending_at = f->window_at = 0;
    int rc = real_vfs()->xOpen(real_vfs(), name, f->real, flags, out_flags);
    if (rc != SQLITE_OK) return rc;
    if (!f->real->pMethods || f->real->pMethods->iVersion < 2) {
        // Nothing to gather on a file without the full set of methods: refuse it.
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        return SQLITE_CANTOPEN;
    }
    f->pending = new (std::nothrow) std::string();
    f->window = new (std::nothrow) std::string();
    if (!f->pending || !f->window) {
        delete f->pending;
        delete f->window;
        f->real->pMethods->xClose(f->real);
        return SQLITE_NOMEM;
    }
    f->pending->reserve(kGather);
    {
        std::lock_guard lock(files_mutex());
        open_files().insert(f);
    }
    f->base.pMethods = file_methods();
    return SQLITE_OK;
}

#define POS_FORWARD(name, ...) return real_vfs()->name(real_vfs(), __VA_ARGS__)
int vfs_delete(sqlite3_vfs*, const char* name, int sync) {
    POS_FORWARD(xDelete, name, sync);
}
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    POS_FORWARD(xAccess, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    POS_FORWARD(xFullPathname, name, size, out);
}
int vfs_randomness(sqlite3_vfs*, int n, char* out) {
    POS_FORWARD(xRandomness, n, out);
}
int vfs_sleep(sqlite3_vfs*, int micros) {
    POS_FORWARD(xSleep, micros);
}
int vfs_current_time(sqlite3_vfs*, double* now) {
    POS_FORWARD(xCurrentTime, now);
}
int vfs_last_error(sqlite3_vfs*, int n, char* out) {
    POS_FORWARD(xGetLastError, n, out);
}
int vfs_current_time64(sqlite3_vfs*, sqlite3_int64* now) {
    POS_FORWARD(xCurrentTimeInt64, now);
}
#undef POS_FORWARD

sqlite3_vfs* bulk_vfs() {
    static sqlite3_vfs vfs = forwarding_layer(
        kBulkVfsName, static_cast<int>(sizeof(BulkFile)) + real_vfs()->szOsFile, vfs_open);
    static sqlite3_vfs* registered = register_layer(vfs);
    return registered;
}

}  // namespace

sqlite3_vfs forwarding_layer(const char* name, int file_size,
                             int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*)) {
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = file_size;
    v.mxPathname = real_vfs()->mxPathname;
    v.zName = name;
    v.xOpen = open;
    v.xDelete = vfs_delete;
    v.xAccess = vfs_access;
    v.xFullPathname = vfs_full_pathname;
    v.xRandomness = vfs_randomness;
    v.xSleep = vfs_sleep;
    v.xCurrentTime = vfs_current_time;
    v.xGetLastError = vfs_last_error;
    v.xCurrentTimeInt64 = vfs_current_time64;
    return v;
}

sqlite3_vfs* register_layer(sqlite3_vfs& layer) {
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? &layer : nullptr;
}

Result<db::Connection> open_store_for_bulk_write(const std::filesystem::path& file) {
    auto* vfs = bulk_vfs();
    if (!vfs) return fail("the bulk writer cannot be registered");
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, kBulkVfsName);
    db::Connection conn(raw);
    if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    POS_TRY(conn.exec("PRAGMA journal_mode = WAL;"));
    return conn;
}

Result<db::Connection> open_image_file(const std::filesystem::path& file) {
    auto* vfs = bulk_vfs();
    if (!vfs) return fail("the bulk writer cannot be registered");
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, kBulkVfsName);
    db::Connection conn(raw);
    if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(raw, 1);
    // A file nobody else sees until it is renamed: a journal would only write every page twice.
    POS_TRY(conn.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"));
    return conn;
}

}  // namespace pos::commands::backup
