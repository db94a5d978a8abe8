// Opening a backup where it lies, read-only. SQLite reads it through a file layer of our own
// that serves a sealed backup's pages decrypted on demand, after one streaming pass has checked
// the container's tag, or (for a restore, which reads every page in order anyway) with the tag
// checked by that same reading: the database is never held whole in memory and never written
// out.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "commands/backup/backup.hpp"
#include "commands/backup/file_layer.hpp"
#include "core/ids.hpp"
#include "platform/machine_id.hpp"

namespace pos::commands::backup {

namespace fs = std::filesystem;

// The reader's layer keeps its names in a namespace of its own: compiled in one batch with the
// writer's layer (bulk_writer.cpp) or SealedFile's users, the same names would clash.
namespace {
namespace sealed_layer {

namespace storage = security::storage;

constexpr const char* kSealedVfsName = "harlun-backup";
constexpr const char* kUnreadable = "读取备份文件失败: ";
constexpr std::size_t kTagSize = storage::kSealOverheadSize - storage::kSealHeaderSize;

// Reads exactly `n` bytes at `at`; error: the operating system's reason.
Status read_at(int fd, char* out, std::size_t n, std::uint64_t at) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        if (got == 0) return fail("unexpected end of file");
        done += static_cast<std::size_t>(got);
    }
    return ok();
}

// One backup file as the database reads it.
struct Source {
    int fd = -1;
    std::uint64_t offset = 0;  // where the database starts in the file
    std::uint64_t size = 0;    // the database's size
    std::optional<storage::SealedPages> pages;
    // A sealed backup's container header, from which a second reader derives its own pages.
    std::string header;
    // How much is read and decrypted at a time: a whole piece for a reader going page after
    // page, one page for one walking the b-trees (a check), which seldom wants the next.
    std::size_t chunk = kImageChunk;
    // The last piece read, decrypted: SQLite reads page after page.
    std::string piece;
    std::uint64_t piece_at = 0;
    std::size_t piece_size = 0;
    std::mutex m;

    ~Source() {
        if (fd >= 0) ::close(fd);
    }

    // With `verifier`, the container's tag is checked by the reading itself: the pieces read
    // in order go through it (decrypted and authenticated in one pass), those read out of
    // order are decrypted on their own, and finish() takes what the reading left and the tag.
    // Until finish() accepted the tag nothing read is known authentic.
    std::optional<storage::Unsealer> verifier;
    std::uint64_t verified_to = 0;
    bool signature = false;
    std::string scratch;

    // Authenticates [verified_to, to) that no piece of the reading went through, unkept.
    Status advance_verifier(std::uint64_t to) {
        scratch.resize(kImageChunk);
        while (verified_to < to) {
            auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kImageChunk, to - verified_to));
            POS_TRY_CTX(read_at(fd, scratch.data(), n, offset + verified_to), kUnreadable);
            if (!verifier->update(std::string_view(scratch.data(), n), scratch.data())) {
                return fail(kUndecryptable);
            }
            if (verified_to == 0) signature = has_sqlite_signature({scratch.data(), n});
            verified_to += n;
        }
        return ok();
    }

    Status fill(std::uint64_t at) {
        piece.resize(chunk);
        piece_at = at - at % chunk;
        piece_size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - piece_at));
        // A short gap (pieces whose pages SQLite had cached) is authenticated on the way, so
        // that the reading stays the one pass.
        constexpr std::uint64_t kGap = std::uint64_t{8} << 20;
        Status filled = ok();
        if (verifier && piece_at > verified_to && piece_at - verified_to <= kGap) {
            filled = advance_verifier(piece_at);
        }
        if (filled) filled = read_at(fd, piece.data(), piece_size, offset + piece_at);
        if (filled && verifier && piece_at == verified_to) {
            const std::string_view in(piece.data(), piece_size);
            if (!verifier->update(in, piece.data())) filled = fail(kUndecryptable);
            if (filled && piece_at == 0) signature = has_sqlite_signature(in);
            verified_to += piece_size;
        } else if (filled && pages) {
            filled = pages->decrypt_at(piece_at, std::string_view(piece.data(), piece_size),
                                       piece.data());
        }
        if (!filled) piece_size = 0;
        return filled;
    }

    // Hands `sink` the whole image piece by piece in order, through the pieces of the reading
    // (so that a container with `verifier` is authenticated by this pass).
    Status copy_to(const ImageSink& sink) {
        for (std::uint64_t at = 0; at < size; at += chunk) {
            std::lock_guard lock(m);
            if (at != piece_at || piece_size == 0) POS_TRY(fill(at));
            // The cached piece is changed too: every read of it stands alone the same way.
            stand_alone(piece.data(), at, piece_size);
            POS_TRY(sink(std::string_view(piece.data(), piece_size)));
        }
        return ok();
    }

    // The verdict of a container read with `verifier`: its tag, and the plaintext starting as
    // a database. Error: kUndecryptable, kNotADatabase, or the file's read error.
    Status finish() {
        std::lock_guard lock(m);
        if (!verifier) return ok();
        POS_TRY(advance_verifier(size));
        char tag[kTagSize];
        POS_TRY_CTX(read_at(fd, tag, sizeof tag, offset + size), kUnreadable);
        auto accepted = verifier->finish(std::string_view(tag, sizeof tag));
        verifier.reset();
        if (!accepted) return fail(kUndecryptable);
        if (!signature) return fail(kNotADatabase);
        return ok();
    }

    // An image taken from a store in write-ahead mode reads as a plain database.
    static void stand_alone(char* to, std::uint64_t from, std::uint64_t done) {
        if (from <= 18 && from + done >= 20 && to[18 - from] == 2 && to[19 - from] == 2) {
            to[18 - from] = to[19 - from] = 1;
        }
    }

    // Zero-filled past the end, as SQLite expects of a short read.
    int read(void* out, int amount, sqlite3_int64 at) {
        std::lock_guard lock(m);
        auto* to = static_cast<char*>(out);
        auto want = static_cast<std::uint64_t>(amount);
        auto from = static_cast<std::uint64_t>(at);
        if (want == chunk && from % chunk == 0 && from + want <= size && !verifier) {
            // A reader a page at a time (a check) gets each page decrypted where it asked for
            // it, without the copy through the piece.
            auto read = read_at(fd, to, want, offset + from);
            if (read && pages) read = pages->decrypt_at(from, std::string_view(to, want), to);
            if (!read) return SQLITE_IOERR_READ;
            stand_alone(to, from, want);
            return SQLITE_OK;
        }
        std::uint64_t done = 0;
        while (done < want && from + done < size) {
            std::uint64_t pos = from + done;
            if (pos < piece_at || pos >= piece_at + piece_size) {
                if (!fill(pos)) return SQLITE_IOERR_READ;
            }
            std::uint64_t n = std::min(want - done, piece_at + piece_size - pos);
            std::memcpy(to + done, piece.data() + (pos - piece_at), n);
            done += n;
        }
        stand_alone(to, from, done);
        if (done < want) {
            std::memset(to + done, 0, want - done);
            return SQLITE_IOERR_SHORT_READ;
        }
        return SQLITE_OK;
    }
};

// Sources waiting for the open that takes them, by the name given to SQLite.
std::mutex& waiting_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<Source>>& waiting() {
    static std::map<std::string, std::shared_ptr<Source>> w;
    return w;
}

struct SealedFile {
    sqlite3_file base;
    std::shared_ptr<Source>* source;
};

Source& source_of(sqlite3_file* f) {
    return **reinterpret_cast<SealedFile*>(f)->source;
}

int file_close(sqlite3_file* f) {
    auto* file = reinterpret_cast<SealedFile*>(f);
    delete file->source;
    file->source = nullptr;
    return SQLITE_OK;
}
int file_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 at) {
    return source_of(f).read(out, amount, at);
}
int file_write(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_READONLY;
}
int file_truncate(sqlite3_file*, sqlite3_int64) {
    return SQLITE_READONLY;
}
int file_sync(sqlite3_file*, int) {
    return SQLITE_OK;
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
    *size = static_cast<sqlite3_int64>(source_of(f).size);
    return SQLITE_OK;
}
int file_lock(sqlite3_file*, int) {
    return SQLITE_OK;
}
int file_check_reserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int file_control(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}
int file_sector_size(sqlite3_file*) {
    return 4096;
}
int file_characteristics(sqlite3_file*) {
    // Nothing changes the file while it is open: no locks, journals or logs are looked for.
    return SQLITE_IOCAP_IMMUTABLE;
}

const sqlite3_io_methods* file_methods() {
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.iVersion = 1;
        m.xClose = file_close;
        m.xRead = file_read;
        m.xWrite = file_write;
        m.xTruncate = file_truncate;
        m.xSync = file_sync;
        m.xFileSize = file_size;
        m.xLock = file_lock;
        m.xUnlock = file_lock;
        m.xCheckReservedLock = file_check_reserved;
        m.xFileControl = file_control;
        m.xSectorSize = file_sector_size;
        m.xDeviceCharacteristics = file_characteristics;
        return m;
    }();
    return &methods;
}

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<SealedFile*>(f);
    file->base.pMethods = nullptr;
    file->source = nullptr;
    if (!name || (flags & SQLITE_OPEN_MAIN_DB) == 0) return SQLITE_CANTOPEN;
    std::shared_ptr<Source> source;
    {
        std::lock_guard lock(waiting_mutex());
        auto it = waiting().find(name);
        if (it == waiting().end()) return SQLITE_CANTOPEN;
        source = std::move(it->second);
        waiting().erase(it);
    }
    file->source = new (std::nothrow) std::shared_ptr<Source>(std::move(source));
    if (!file->source) return SQLITE_NOMEM;
    file->base.pMethods = file_methods();
    if (out_flags) *out_flags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}
int vfs_delete(sqlite3_vfs*, const char*, int) {
    return SQLITE_IOERR_DELETE;
}
int vfs_access(sqlite3_vfs*, const char*, int, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}
sqlite3_vfs* backup_vfs() {
    static sqlite3_vfs vfs = [] {
        // Nothing but the backup itself exists in this layer.
        sqlite3_vfs v = forwarding_layer(kSealedVfsName, sizeof(SealedFile), vfs_open);
        v.xDelete = vfs_delete;
        v.xAccess = vfs_access;
        v.xFullPathname = vfs_full_pathname;
        return v;
    }();
    static sqlite3_vfs* registered = register_layer(vfs);
    return registered;
}

// Decrypts the whole container once, piece by piece into one reused buffer, and checks its
// tag; nothing of the plaintext is kept but whether it starts as a database.
Result<bool> check_container(int fd, std::uint64_t size, std::string_view header,
                             const std::string& machine_id) {
    auto unsealer = storage::Unsealer::begin(header, machine_id);
    if (!unsealer) return fail(kUndecryptable);
    const std::uint64_t body = size - storage::kSealOverheadSize;
    std::string piece(kImageChunk, '\0');
    bool signature = false;
    for (std::uint64_t at = 0; at < body; at += kImageChunk) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kImageChunk, body - at));
        POS_TRY_CTX(read_at(fd, piece.data(), n, storage::kSealHeaderSize + at), kUnreadable);
        if (!unsealer->update(std::string_view(piece.data(), n), piece.data())) {
            return fail(kUndecryptable);
        }
        if (at == 0) signature = has_sqlite_signature(std::string_view(piece.data(), n));
    }
    char tag[kTagSize];
    POS_TRY_CTX(read_at(fd, tag, sizeof tag, storage::kSealHeaderSize + body), kUnreadable);
    if (!unsealer->finish(std::string_view(tag, sizeof tag))) return fail(kUndecryptable);
    return signature;
}

struct Opened {
    std::shared_ptr<Source> source;
    bool sealed = false;
};

// Opens the file for reading and reads its header. A sealed container is checked whole at once,
// or with `verify_as_read` by the reading (Source::verifier).
Result<Opened> prepare(const fs::path& path, bool sealed_only, bool verify_as_read) {
    auto source = std::make_shared<Source>();
    source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (source->fd < 0 || ::fstat(source->fd, &st) != 0) {
        return fail(kUnreadable + std::string(std::strerror(errno)));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    char head[storage::kSealHeaderSize] = {};
    const auto head_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
    POS_TRY_CTX(read_at(source->fd, head, head_size, 0), kUnreadable);
    const std::string_view header(head, head_size);
    if (has_sqlite_signature(header)) {
        if (sealed_only) return fail(kNotSealed);
        source->size = size;
        return Opened{std::move(source), false};
    }
    if (size < storage::kSealOverheadSize) return fail(kUndecryptable);
    auto id = platform::machine_id();
    if (!id) return fail(kUndecryptable);
    if (verify_as_read) {
        auto verifier = storage::Unsealer::begin(header, *id);
        if (!verifier) return fail(kUndecryptable);
        source->verifier = std::move(*verifier);
    } else if (!POS_TRY(check_container(source->fd, size, header, *id))) {
        return fail(kNotADatabase);
    }
    auto pages = storage::SealedPages::begin(header, *id);
    if (!pages) return fail(kUndecryptable);
    source->pages = std::move(*pages);
    source->header = std::string(header);
    source->offset = storage::kSealHeaderSize;
    source->size = size - storage::kSealOverheadSize;
    return Opened{std::move(source), true};
}

// Opens a database over `source` through the layer.
Result<db::Connection> open_source(std::shared_ptr<Source> source) {
    auto* vfs = backup_vfs();
    if (!vfs) return fail("无法打开备份文件: the backup reader cannot be registered");
    std::string name = "/backup-" + new_uuid();
    {
        std::lock_guard lock(waiting_mutex());
        waiting()[name] = std::move(source);
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY, kSealedVfsName);
    {
        std::lock_guard lock(waiting_mutex());
        waiting().erase(name);
    }
    db::Connection conn(raw);
    if (rc != SQLITE_OK) {
        std::string reason = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return fail("无法打开备份文件: " + reason);
    }
    return conn;
}

}  // namespace sealed_layer
}  // namespace

namespace {

Result<db::Connection> open_backup(const fs::path& path, bool sealed_only, bool verify_as_read) {
    if (!sealed_layer::backup_vfs()) {
        return fail("无法打开备份文件: the backup reader cannot be registered");
    }
    auto opened = POS_TRY(sealed_layer::prepare(path, sealed_only, verify_as_read));
    return sealed_layer::open_source(std::move(opened.source));
}

}  // namespace

Result<db::Connection> open_backup_file(const fs::path& path, bool sealed_only) {
    return open_backup(path, sealed_only, false);
}

Result<db::Connection> open_backup_as_read(const fs::path& path, bool sealed_only) {
    return open_backup(path, sealed_only, true);
}

namespace {

constexpr const char* kNotOurs = "无法打开备份文件: not opened by open_backup_file";

// The source under a connection opened by open_backup_file or open_backup_as_read.
sealed_layer::Source* source_under(db::Connection& opened) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(opened.raw(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != sealed_layer::file_methods()) {
        return nullptr;
    }
    return &sealed_layer::source_of(file);
}

}  // namespace

Status finish_backup_container(db::Connection& opened) {
    auto* source = source_under(opened);
    if (!source) return fail(kNotOurs);
    return source->finish();
}

Status copy_backup_image(db::Connection& opened, const ImageSink& sink) {
    auto* source = source_under(opened);
    if (!source) return fail(kNotOurs);
    return source->copy_to(sink);
}

Result<db::Connection> open_backup_twin(db::Connection& opened) {
    auto* source = source_under(opened);
    if (!source) return fail(kNotOurs);
    auto& from = *source;
    auto twin = std::make_shared<sealed_layer::Source>();
    {
        // The same open file, never the path again: what the twin reads is what was checked.
        std::lock_guard lock(from.m);
        twin->fd = ::fcntl(from.fd, F_DUPFD_CLOEXEC, 0);
        if (twin->fd < 0)
            return fail(sealed_layer::kUnreadable + std::string(std::strerror(errno)));
        twin->offset = from.offset;
        twin->size = from.size;
        twin->header = from.header;
        if (from.pages) {
            auto id = platform::machine_id();
            if (!id) return fail(kUndecryptable);
            auto pages = security::storage::SealedPages::begin(twin->header, *id);
            if (!pages) return fail(kUndecryptable);
            twin->pages = std::move(*pages);
        }
    }
    twin->chunk = 4096;
    return sealed_layer::open_source(std::move(twin));
}

}  // namespace pos::commands::backup
