#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/text.hpp"
#include "db/lock_wait.hpp"

namespace pos::db {

namespace {

const char* kind_name(int type) {
    switch (type) {
        case SQLITE_NULL:
            return "Null";
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        default:
            return "Blob";
    }
}

// The wait in force: kLockWait unless a test set a longer one (set_lock_wait).
std::atomic<std::chrono::milliseconds::rep> g_lock_wait{kLockWait.count()};
// When a statement of this process last found the store locked and went on waiting.
std::atomic<std::chrono::steady_clock::rep> g_last_lock_retry{0};
// How writers wait (set_lock_waiting: the line unless a test asks for SQLite's own timeout).
std::atomic<LockWaiting> g_waiting_kind{LockWaiting::line};
// When the writer's wait began, while it begins a write transaction: its wait in the writers'
// line counts towards the same lock_wait() as its retries of the lock.
thread_local std::optional<std::chrono::steady_clock::time_point> t_wait_began;

// The wait for a lock: short, even retries for up to kLockWait. SQLite's own busy timeout
// backs off to 100 ms between tries, so a writer that has waited a while keeps losing the
// lock to writers that just began waiting and can fail after 5 s of a busy store although
// the lock was free many times. A connection stays on one thread and a thread runs one
// statement at a time, so the start of the current wait is the thread's own.
int wait_for_lock(void*, int tries) {
    thread_local std::chrono::steady_clock::time_point started;
    auto now = std::chrono::steady_clock::now();
    if (tries == 0) started = t_wait_began.value_or(now);
    if (now - started >= std::chrono::milliseconds(g_lock_wait.load(std::memory_order_relaxed)))
        return 0;
    g_last_lock_retry.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    std::this_thread::sleep_for(tries < 10 ? std::chrono::microseconds(500)
                                           : std::chrono::microseconds(2000));
    return 1;
}

// The wait every connection of the process gets for a lock (and gets back after a wait of its
// own): the program's, or SQLite's plain busy timeout when a test asked for it.
void install_lock_wait(sqlite3* db) {
    if (g_waiting_kind.load(std::memory_order_relaxed) == LockWaiting::plain_timeout)
        sqlite3_busy_timeout(db, static_cast<int>(g_lock_wait.load(std::memory_order_relaxed)));
    else
        sqlite3_busy_handler(db, &wait_for_lock, nullptr);
}

// A wait of a bounded length, for a caller that would rather give up than hold others up.
int wait_until(void* until, int) {
    if (std::chrono::steady_clock::now() >=
        *static_cast<std::chrono::steady_clock::time_point*>(until))
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return 1;
}

std::atomic<DamageHandler> g_damage_handler{nullptr};

// SQLite's message, after a Chinese text of the failure's kind: the message alone is English
// that reaches the pages inside the commands' own texts. A full disk needs no more than its
// Chinese text. Every failure of a statement passes here, so this is where a damaged file is
// first seen: the handler is told its name at once, before the failure goes on as a text.
Error error_text(sqlite3* db, std::string_view message, int rc) {
    if (db && ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)) {
        if (auto handler = g_damage_handler.load(std::memory_order_acquire)) {
            const char* file = sqlite3_db_filename(db, "main");
            if (file && *file) handler(file);
        }
    }
    // A trigger's RAISE carries the text its author wrote (the store's schema has none).
    if (rc == SQLITE_CONSTRAINT_TRIGGER) return Error(std::string(message), rc);
    const char* kind = "数据库操作失败";
    switch (rc & 0xff) {
        case SQLITE_FULL:
            return Error("数据库写入失败：磁盘空间不足", rc);
        case SQLITE_CONSTRAINT:
            kind = "数据库约束检查失败";
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = "数据库正忙";
            break;
        case SQLITE_READONLY:
            kind = "数据库只读，无法写入";
            break;
        case SQLITE_IOERR:
            kind = "数据库读写失败";
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            kind = "数据库文件损坏";
            break;
        case SQLITE_CANTOPEN:
            kind = "数据库文件无法打开";
            break;
        case SQLITE_NOMEM:
            kind = "数据库内存不足";
            break;
        case SQLITE_TOOBIG:
            kind = "数据库写入失败：内容过大";
            break;
        default:
            break;
    }
    return Error(fmt::format("{}：{}", kind, message), rc);
}

Error error_text(sqlite3* db, int rc) {
    return error_text(db, sqlite3_errmsg(db), rc);
}

}  // namespace

void set_lock_wait(std::chrono::milliseconds wait) {
    g_lock_wait.store(wait.count(), std::memory_order_relaxed);
}
void set_lock_waiting(LockWaiting how) {
    g_waiting_kind.store(how, std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point last_lock_retry() {
    // A writer waiting in the line waits for the lock as much as one retrying it.
    if (WriteTurn::anyone_waiting()) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(g_last_lock_retry.load(std::memory_order_relaxed)));
}

std::chrono::milliseconds lock_wait() {
    return std::chrono::milliseconds(g_lock_wait.load(std::memory_order_relaxed));
}

void set_damage_handler(DamageHandler handler) {
    g_damage_handler.store(handler, std::memory_order_release);
}

// ---- Row ----

int Row::column_count() const {
    return sqlite3_column_count(s_);
}

Result<int> Row::index_of(Col c) const {
    int n = column_count();
    if (c.index >= 0 || c.name.data() == nullptr) {
        if (c.index < 0 || c.index >= n)
            return fail(fmt::format("Invalid column index: {}", c.index));
        return c.index;
    }
    if (names_ && static_cast<int>(names_->size()) == n) {
        int start = distinct_ && next_ < n ? next_ : 0;
        for (int k = 0, i = start; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
            if (iequals_ascii((*names_)[i], c.name)) {
                next_ = i + 1;
                return i;
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(s_, i);
            if (name && iequals_ascii(name, c.name)) return i;
        }
    }
    return fail(fmt::format("Invalid column name: {}", c.name));
}

bool Row::is_null(Col c) const {
    auto i = index_of(c);
    return i && sqlite3_column_type(s_, *i) == SQLITE_NULL;
}

namespace {
std::string type_error(sqlite3_stmt* s, int i) {
    return fmt::format("Invalid column type {} at index: {}, name: {}",
                       kind_name(sqlite3_column_type(s, i)), i,
                       sqlite3_column_name(s, i) ? sqlite3_column_name(s, i) : "");
}

// A TEXT column's bytes as they stand, not checked.
std::string_view raw_text_of(const unsigned char* p, int n) {
    return {p ? reinterpret_cast<const char*>(p) : "", static_cast<std::size_t>(n)};
}

Result<std::string_view> checked_text_at(std::string_view v, int i) {
    if (!valid_utf8(v)) {
        // Find where the fault starts for the description.
        std::size_t good = 0;
        while (good < v.size() && valid_utf8(v.substr(0, good + 1))) ++good;
        return fail(fmt::format(
            "Conversion error from type Text at index: {}, invalid utf-8 sequence from index {}", i,
            good));
    }
    return v;
}

Result<std::string_view> read_text_view_at(sqlite3_stmt* s, int i) {
    return checked_text_at(raw_text_of(sqlite3_column_text(s, i), sqlite3_column_bytes(s, i)), i);
}

Result<std::string> read_text_at(sqlite3_stmt* s, int i) {
    auto v = POS_TRY(read_text_view_at(s, i));
    return std::string(v);
}
}  // namespace

Result<std::string> Row::text(Col c) const {
    int i = POS_TRY(index_of(c));
    if (sqlite3_column_type(s_, i) != SQLITE_TEXT) return fail(type_error(s_, i));
    return read_text_at(s_, i);
}

Result<std::optional<std::string>> Row::opt_text(Col c) const {
    int i = POS_TRY(index_of(c));
    int t = sqlite3_column_type(s_, i);
    if (t == SQLITE_NULL) return std::optional<std::string>{};
    if (t != SQLITE_TEXT) return fail(type_error(s_, i));
    auto v = POS_TRY(read_text_at(s_, i));
    return std::optional<std::string>(std::move(v));
}

namespace {
// A TEXT or NULL column in place, from one look at its value instead of calls that each find
// it again (the handle is this thread's alone while its row is read); `check` walks it as
// UTF-8 first.
Result<std::optional<std::string_view>> text_view_at(sqlite3_stmt* s, int i, bool check) {
    sqlite3_value* v = sqlite3_column_value(s, i);
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::optional<std::string_view>{};
    if (t != SQLITE_TEXT) return fail(type_error(s, i));
    std::string_view text = raw_text_of(sqlite3_value_text(v), sqlite3_value_bytes(v));
    if (check) text = POS_TRY(checked_text_at(text, i));
    return std::optional<std::string_view>(text);
}
}  // namespace

Result<std::optional<std::string_view>> Row::text_at(int i, bool check_utf8) const {
    return text_view_at(s_, i, check_utf8);
}

Result<std::optional<std::int64_t>> Row::i64_at(int i) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::optional<std::int64_t>{};
    if (t != SQLITE_INTEGER) return fail(type_error(s_, i));
    return std::optional<std::int64_t>(sqlite3_value_int64(v));
}

Result<std::optional<double>> Row::real_at(int i) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::optional<double>{};
    if (t == SQLITE_FLOAT) return std::optional<double>(sqlite3_value_double(v));
    if (t == SQLITE_INTEGER)
        return std::optional<double>(static_cast<double>(sqlite3_value_int64(v)));
    return fail(type_error(s_, i));
}

Result<std::optional<std::string_view>> Row::opt_text_view(Col c) const {
    return text_view_at(s_, POS_TRY(index_of(c)), true);
}

Result<std::int64_t> Row::i64(Col c) const {
    int i = POS_TRY(index_of(c));
    if (sqlite3_column_type(s_, i) != SQLITE_INTEGER) return fail(type_error(s_, i));
    return static_cast<std::int64_t>(sqlite3_column_int64(s_, i));
}

Result<std::optional<std::int64_t>> Row::opt_i64(Col c) const {
    return i64_at(POS_TRY(index_of(c)));
}

Result<double> Row::real(Col c) const {
    int i = POS_TRY(index_of(c));
    int t = sqlite3_column_type(s_, i);
    if (t == SQLITE_FLOAT) return sqlite3_column_double(s_, i);
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(s_, i));
    return fail(type_error(s_, i));
}

Result<std::optional<double>> Row::opt_real(Col c) const {
    return real_at(POS_TRY(index_of(c)));
}

Result<bool> Row::flag(Col c) const {
    auto v = POS_TRY(i64(c));
    return v != 0;
}

Result<std::optional<bool>> Row::opt_flag(Col c) const {
    auto v = POS_TRY(opt_i64(c));
    if (!v) return std::optional<bool>{};
    return std::optional<bool>(*v != 0);
}

Result<std::string> Row::blob(Col c) const {
    int i = POS_TRY(index_of(c));
    int t = sqlite3_column_type(s_, i);
    if (t != SQLITE_BLOB && t != SQLITE_TEXT) return fail(type_error(s_, i));
    const void* p = sqlite3_column_blob(s_, i);
    int n = sqlite3_column_bytes(s_, i);
    return std::string(static_cast<const char*>(p ? p : ""), static_cast<std::size_t>(n));
}

template <>
Result<std::string> Row::get<std::string>(Col c) const {
    return text(c);
}
template <>
Result<std::optional<std::string>> Row::get<std::optional<std::string>>(Col c) const {
    return opt_text(c);
}
template <>
Result<std::int64_t> Row::get<std::int64_t>(Col c) const {
    return i64(c);
}
template <>
Result<std::optional<std::int64_t>> Row::get<std::optional<std::int64_t>>(Col c) const {
    return opt_i64(c);
}
template <>
Result<double> Row::get<double>(Col c) const {
    return real(c);
}
template <>
Result<std::optional<double>> Row::get<std::optional<double>>(Col c) const {
    return opt_real(c);
}
template <>
Result<bool> Row::get<bool>(Col c) const {
    return flag(c);
}
template <>
Result<std::optional<bool>> Row::get<std::optional<bool>>(Col c) const {
    return opt_flag(c);
}

// ---- StatementCache ----

struct StatementCache::Slot {
    sqlite3_stmt* stmt = nullptr;
    bool lent = false;
    std::uint64_t used = 0;   // the cache's clock at the last loan
    std::int64_t schema = 0;  // the schema version read before it was prepared
};

namespace {
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

Result<sqlite3_stmt*> prepare_raw(sqlite3* db, std::string_view sql, unsigned flags) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s, nullptr);
    if (rc != SQLITE_OK) {
        if (s) sqlite3_finalize(s);
        return fail(error_text(db, rc));
    }
    return s;
}

Result<Statement> prepare_plain(sqlite3* db, std::string_view sql, unsigned flags) {
    auto s = POS_TRY(prepare_raw(db, sql, flags));
    return Statement(s, db);
}

bool is_pragma(std::string_view sql) {
    std::size_t i = sql.find_first_not_of(" \t\r\n");
    return i != std::string_view::npos && sql.size() - i >= 6 &&
           iequals_ascii(sql.substr(i, 6), "PRAGMA");
}
}  // namespace

// Node-based, so a slot stays where it is while other texts come and go.
struct StatementCache::Slots {
    std::unordered_map<std::string, Slot, TextHash, std::equal_to<>> map;
};

StatementCache::StatementCache(sqlite3* db, std::size_t capacity)
    : db_(db), capacity_(capacity), slots_(new Slots) {}

StatementCache::~StatementCache() {
    delete slots_;
}

void StatementCache::close(StatementCache* cache) {
    if (!cache) return;
    sqlite3_finalize(std::exchange(cache->version_, nullptr));
    auto& map = cache->slots_->map;
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.lent) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->second.stmt);
        it = map.erase(it);
    }
    cache->closed_ = true;
    if (cache->lent_ == 0) delete cache;
}

std::size_t StatementCache::size() const {
    return slots_->map.size();
}

// Every statement handed out, kept or one-shot, is back, and none of the handle's statements
// is running. The engine keeps statements of its own (a full-text table's readers), so a
// count of the handle's statements would never come out even.
bool StatementCache::holds_every_statement() const {
    if (lent_ != 0) return false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) {
        if (sqlite3_stmt_busy(s)) return false;
    }
    return true;
}

namespace {
// Statements of this process that may have written, on any connection: a schema can have
// changed only when this moved (or in another process).
std::atomic<std::uint64_t> g_writes{0};
void count_write() {
    g_writes.fetch_add(1);
}
}  // namespace

std::optional<std::int64_t> StatementCache::remembered(Memo key, std::uint32_t data_version) const {
    const auto& m = memo_[static_cast<std::size_t>(key)];
    if (m && m->data_version == data_version) return m->value;
    return std::nullopt;
}

void StatementCache::remember(Memo key, std::uint32_t data_version, std::int64_t value) {
    memo_[static_cast<std::size_t>(key)] = Remembered{data_version, value};
}

std::optional<std::int64_t> StatementCache::schema_version() {
    // Taken before the read, so that a write meanwhile makes the next prepare read again.
    const std::uint64_t writes = g_writes.load();
    if (known_version_ && known_at_ == writes) return known_version_;
    known_version_.reset();
    known_at_ = writes;
    if (!version_ && sqlite3_prepare_v3(db_, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT,
                                        &version_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(std::exchange(version_, nullptr));
        return std::nullopt;
    }
    if (sqlite3_step(version_) == SQLITE_ROW) known_version_ = sqlite3_column_int64(version_, 0);
    sqlite3_reset(version_);
    return known_version_;
}

bool StatementCache::make_room() {
    auto& map = slots_->map;
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it->second.lent && (oldest == map.end() || it->second.used < oldest->second.used))
            oldest = it;
    }
    if (oldest == map.end()) return false;
    sqlite3_finalize(oldest->second.stmt);
    map.erase(oldest);
    return true;
}

Result<Statement> StatementCache::prepare(std::string_view sql) {
    // Counted like a kept one, so the pool knows when every statement is back.
    auto lend_one_shot = [this](std::string_view text) -> Result<Statement> {
        sqlite3_stmt* s = POS_TRY(prepare_raw(db_, text, 0));
        if (!s) return Statement(s, db_);
        ++lent_;
        return Statement(s, db_, this, nullptr);
    };
    if (closed_ || capacity_ == 0 || is_pragma(sql)) return lend_one_shot(sql);
    auto& map = slots_->map;
    auto it = map.find(sql);
    // Nested use of the same text: the kept one is busy, so a fresh one of its own.
    if (it != map.end() && it->second.lent) return lend_one_shot(sql);
    auto version = schema_version();
    if (!version) return lend_one_shot(sql);
    if (it != map.end()) {
        Slot& slot = it->second;
        if (slot.schema == *version) {
            slot.lent = true;
            slot.used = ++clock_;
            ++lent_;
            return Statement(slot.stmt, db_, this, &slot);
        }
        // Prepared under another schema: prepared again, so that a statement the schema no
        // longer allows fails here, as a fresh one would.
        sqlite3_finalize(slot.stmt);
        map.erase(it);
    }
    sqlite3_stmt* s = POS_TRY(prepare_raw(db_, sql, SQLITE_PREPARE_PERSISTENT));
    if (!s) return Statement(s, db_);  // only blanks or comments
    if (map.size() >= capacity_ && !make_room()) {
        // No room while every kept one is lent out: not kept.
        ++lent_;
        return Statement(s, db_, this, nullptr);
    }
    Slot& slot = map.emplace(std::string(sql), Slot{s, true, ++clock_, *version}).first->second;
    ++lent_;
    return Statement(s, db_, this, &slot);
}

void StatementCache::give_back(Slot* slot, sqlite3_stmt* s) {
    --lent_;
    if (!slot) {  // one-shot
        sqlite3_finalize(s);
        if (closed_ && lent_ == 0) delete this;
        return;
    }
    if (closed_) {
        sqlite3_finalize(s);
        for (auto it = slots_->map.begin(); it != slots_->map.end(); ++it) {
            if (&it->second == slot) {
                slots_->map.erase(it);
                break;
            }
        }
        if (lent_ == 0) delete this;
        return;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    slot->lent = false;
}

// ---- Statement ----

void Statement::release() {
    if (!s_) return;
    if (cache_)
        cache_->give_back(slot_, s_);
    else
        sqlite3_finalize(s_);
    s_ = nullptr;
    cache_ = nullptr;
    slot_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        release();
        s_ = std::exchange(o.s_, nullptr);
        db_ = o.db_;
        cache_ = std::exchange(o.cache_, nullptr);
        slot_ = std::exchange(o.slot_, nullptr);
        names_ = std::move(o.names_);
        distinct_names_ = o.distinct_names_;
    }
    return *this;
}

Row Statement::row() const {
    // Read again when the count differs: the engine may have prepared the statement afresh.
    int n = s_ ? sqlite3_column_count(s_) : 0;
    if (static_cast<int>(names_.size()) != n) {
        names_.clear();
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(s_, i);
            names_.emplace_back(name ? name : "");
        }
        distinct_names_ = true;
        for (int i = 0; i < n && distinct_names_; ++i)
            for (int j = 0; j < i; ++j)
                if (iequals_ascii(names_[i], names_[j])) {
                    distinct_names_ = false;
                    break;
                }
    }
    return Row(s_, &names_, distinct_names_);
}

Statement::~Statement() {
    release();
}

int Statement::parameter_count() const {
    return sqlite3_bind_parameter_count(s_);
}

Status Statement::bind(std::span<const Param> params) {
    int needed = parameter_count();
    // A value past the parameter count stops the binding, so it counts as one more.
    std::size_t given = params.size() > static_cast<std::size_t>(needed)
                            ? static_cast<std::size_t>(needed) + 1
                            : params.size();
    if (given != static_cast<std::size_t>(needed))
        return fail(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                                given, needed));
    for (int i = 0; i < needed; ++i) {
        const auto& v = params[static_cast<std::size_t>(i)].value();
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(v))
            rc = sqlite3_bind_null(s_, i + 1);
        else if (auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(s_, i + 1, *n);
        else if (auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(s_, i + 1, *d);
        else if (auto* t = std::get_if<std::string>(&v))
            rc =
                sqlite3_bind_text64(s_, i + 1, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (auto* b = std::get_if<Blob>(&v))
            rc = sqlite3_bind_blob64(s_, i + 1, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) return fail(error_text(db_, rc));
    }
    return ok();
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(s_);
    if (!sqlite3_stmt_readonly(s_)) count_write();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(error_text(db_, rc));
}

void Statement::reset() {
    if (s_) sqlite3_reset(s_);
}

Status Statement::run() {
    for (;;) {
        bool more = POS_TRY(step());
        if (!more) return ok();
    }
}

// ---- Connection ----

void Connection::close() {
    if (!db_) return;
    if (closer_) {
        closer_(db_, cache_, tainted_);
    } else {
        StatementCache::close(cache_);
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    cache_ = nullptr;
    tainted_ = false;
}

sqlite3* Connection::detach() {
    StatementCache::close(std::exchange(cache_, nullptr));
    return std::exchange(db_, nullptr);
}

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        close();
        db_ = std::exchange(o.db_, nullptr);
        closer_ = o.closer_;
        cache_ = std::exchange(o.cache_, nullptr);
        tainted_ = std::exchange(o.tainted_, false);
    }
    return *this;
}

Connection::~Connection() {
    close();
}

Result<Connection> Connection::open(const std::filesystem::path& file) {
    std::string p = file.string();
    if (p.find('\0') != std::string::npos) return fail("path contains a NUL character");
    sqlite3* db = nullptr;
    // Read-write, create, URI names, no per-connection mutex: each connection stays on one thread.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error msg = error_text(db, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
        if (db) sqlite3_close_v2(db);
        return fail(msg);
    }
    sqlite3_extended_result_codes(db, 1);
    install_lock_wait(db);
    return Connection(db);
}

void Connection::wait_for_locks(bool wait) {
    if (wait)
        install_lock_wait(db_);
    else
        sqlite3_busy_handler(db_, nullptr, nullptr);
}

Status Connection::exec(std::string_view sql) {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    // Counted whatever the script: a COMMIT, which the engine calls read-only, is what makes a
    // schema change of its transaction visible to the other connections.
    count_write();
    if (rc != SQLITE_OK) {
        Error msg = error_text(db_, err ? err : sqlite3_errmsg(db_), rc);
        sqlite3_free(err);
        return fail(msg);
    }
    return ok();
}

Result<Statement> Connection::prepare(std::string_view sql) {
    if (cache_) return cache_->prepare(sql);
    return prepare_plain(db_, sql, 0);
}

Result<std::int64_t> Connection::execute(std::string_view sql,
                                         std::initializer_list<Param> params) {
    return execute(sql, std::span<const Param>(params.begin(), params.size()));
}

Result<std::int64_t> Connection::execute(std::string_view sql, std::span<const Param> params) {
    auto st = POS_TRY(prepare(sql));
    POS_TRY(st.bind(params));
    POS_TRY(st.run());
    return changes();
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}
std::optional<std::uint32_t> Connection::data_version() const {
    unsigned int v = 0;
    if (!db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}
std::int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}
bool Connection::in_transaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}
Error Connection::last_error() const {
    return error_text(db_, sqlite3_extended_errcode(db_));
}

Result<LogCheckpoint> checkpoint_log(sqlite3* db, int mode, std::chrono::milliseconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    sqlite3_busy_handler(db, &wait_until, &until);
    LogCheckpoint out{false, -1, -1};
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, mode, &out.log_frames, &out.copied_frames);
    install_lock_wait(db);
    if ((rc & 0xff) == SQLITE_BUSY)
        out.busy = true;
    else if (rc != SQLITE_OK)
        return fail(error_text(db, rc));
    return out;
}

Result<bool> Connection::has_table(std::string_view name) {
    auto n = POS_TRY(
        query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1", {name}));
    return n > 0;
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& c, std::string_view sql, bool write) {
    if (c.in_transaction()) {
        POS_TRY(c.exec("SAVEPOINT nested_write"));
        return Transaction(&c, true);
    }
    if (!write) {
        POS_TRY(c.exec(sql));
        return Transaction(&c, false);
    }
    WriteTurn turn;
    if (g_waiting_kind.load(std::memory_order_relaxed) == LockWaiting::plain_timeout) {
        install_lock_wait(c.raw());  // a pooled handle may have come with the program's wait
    } else {
        const auto began = std::chrono::steady_clock::now();
        auto taken = WriteTurn::take(c.raw(), began + lock_wait());
        if (!taken) return fail(error_text(c.raw(), "database is locked", SQLITE_BUSY));
        turn = std::move(*taken);
        t_wait_began = began;
    }
    auto begun = c.exec(sql);
    t_wait_began.reset();
    if (!begun) return fail(std::move(begun).error());
    return Transaction(&c, false, std::move(turn));
}

Result<Transaction> Transaction::immediate(Connection& c) {
    return begin(c, "BEGIN IMMEDIATE", true);
}

Result<Transaction> Transaction::deferred(Connection& c) {
    return begin(c, "BEGIN", false);
}

Transaction::~Transaction() {
    rollback();
}

Status Transaction::commit() {
    if (!c_) return ok();
    auto r = c_->exec(nested_ ? "RELEASE nested_write" : "COMMIT");
    if (!r) {
        rollback();
        return r;
    }
    c_ = nullptr;
    turn_.end();
    return ok();
}

void Transaction::rollback() {
    if (!c_) return;
    if (nested_)
        (void)c_->exec("ROLLBACK TO nested_write; RELEASE nested_write");
    else if (c_->in_transaction())
        (void)c_->exec("ROLLBACK");
    c_ = nullptr;
    turn_.end();
}

}  // namespace pos::db
