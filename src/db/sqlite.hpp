// A thin RAII layer over SQLite: connections, prepared statements with bound parameters,
// typed column reads and transactions. Read failures carry the database layer's texts:
//   "Invalid column type {Null|Integer|Real|Text|Blob} at index: {i}, name: {name}"
//   "Conversion error from type Text at index: {i}, {cause}"
//   "Invalid column name: {name}"    "Invalid column index: {i}"
//   "Query returned no rows"         "Wrong number of parameters passed to query. Got {}, needed
//   {}"
// and SQLite's own message for a failure to prepare, bind or step.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace pos::db {

// The answer of a single-row read that found no row (query_value, query_row): the text users
// see after a command's own prefix, e.g. "Customer not found: Query returned no rows".
inline constexpr const char* kNoRows = "Query returned no rows";

struct Blob {
    std::string bytes;
};

// A value bound to a statement parameter. Absent optionals bind NULL; flags bind 0/1.
class Param {
  public:
    using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

    Param(std::nullptr_t) : v_(nullptr) {}
    Param(bool b) : v_(static_cast<std::int64_t>(b ? 1 : 0)) {}
    Param(int i) : v_(static_cast<std::int64_t>(i)) {}
    Param(long i) : v_(static_cast<std::int64_t>(i)) {}
    Param(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Param(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Param(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Param(double d) : v_(d) {}
    Param(const char* s) : v_(std::string(s)) {}
    Param(std::string s) : v_(std::move(s)) {}
    Param(std::string_view s) : v_(std::string(s)) {}
    Param(Blob b) : v_(std::move(b)) {}
    template <class T>
    Param(const std::optional<T>& o) : v_(nullptr) {
        if (o) v_ = Param(*o).v_;
    }

    const Value& value() const { return v_; }

  private:
    Value v_;
};

using Params = std::vector<Param>;

// A column of the current row, by position (from 0) or by name (ASCII case-insensitive,
// first match in result order).
struct Col {
    Col(int i) : index(i) {}
    Col(const char* n) : name(n) {}
    Col(std::string_view n) : name(n) {}
    int index = -1;
    std::string_view name;
};

class Row {
  public:
    explicit Row(sqlite3_stmt* s) : s_(s) {}
    // With the statement's column names read once, so that a mapper reading its columns by
    // name on every row does not ask the engine for each name again.
    // `distinct`: no two names are the same, ignoring case, so a name found anywhere is the
    // only one (a join can repeat a name, and then the first column of that name counts).
    Row(sqlite3_stmt* s, const std::vector<std::string>* names, bool distinct = false)
        : s_(s), names_(names), distinct_(distinct) {}

    Result<std::string> text(Col c) const;
    Result<std::optional<std::string>> opt_text(Col c) const;
    // The text in place, valid until the statement steps or resets: for a reader that writes
    // it out at once.
    Result<std::optional<std::string_view>> opt_text_view(Col c) const;
    Result<std::int64_t> i64(Col c) const;
    Result<std::optional<std::int64_t>> opt_i64(Col c) const;
    // A REAL as stored, or an INTEGER converted to the nearest double.
    Result<double> real(Col c) const;
    Result<std::optional<double>> opt_real(Col c) const;
    // An INTEGER read as a flag (non-zero is true).
    Result<bool> flag(Col c) const;
    Result<std::optional<bool>> opt_flag(Col c) const;
    Result<std::string> blob(Col c) const;

    // Generic read by C++ type: std::string, std::int64_t, double, bool, or std::optional of them.
    template <class T>
    Result<T> get(Col c) const;

    // The same reads by place with one look at the value, for a reader that checked the row's
    // width once (a shape writing every column of its own SELECT): no place is looked up or
    // checked again, and a type that does not fit fails as above.
    Result<std::optional<std::string_view>> text_at(int i, bool check_utf8) const;
    Result<std::optional<std::int64_t>> i64_at(int i) const;
    Result<std::optional<double>> real_at(int i) const;

    int column_count() const;
    bool is_null(Col c) const;

  private:
    Result<int> index_of(Col c) const;
    sqlite3_stmt* s_;
    const std::vector<std::string>* names_ = nullptr;
    bool distinct_ = false;
    // With distinct names, where the next name is looked for first: a mapper mostly reads the
    // columns in the order the statement gives them, so each name is then found at once.
    mutable int next_ = 0;
};

template <>
Result<std::string> Row::get<std::string>(Col c) const;
template <>
Result<std::optional<std::string>> Row::get<std::optional<std::string>>(Col c) const;
template <>
Result<std::int64_t> Row::get<std::int64_t>(Col c) const;
template <>
Result<std::optional<std::int64_t>> Row::get<std::optional<std::int64_t>>(Col c) const;
template <>
Result<double> Row::get<double>(Col c) const;
template <>
Result<std::optional<double>> Row::get<std::optional<double>>(Col c) const;
template <>
Result<bool> Row::get<bool>(Col c) const;
template <>
Result<std::optional<bool>> Row::get<std::optional<bool>>(Col c) const;

class Statement;

// Prepared statements kept with one connection, keyed by their SQL text, so a statement run
// again skips parsing and planning. A statement lent out goes back when dropped, reset and with
// its bindings cleared; a text already lent out (a nested query of the same text) gets a fresh
// statement of its own. At most `capacity` statements are kept; the one used longest ago makes
// room. A kept statement is taken again only while the schema version is the one it was
// prepared under, so a changed schema fails or succeeds in prepare() as a fresh statement
// would. Reading the version costs a read transaction of its own, as much as a short query, so
// it is read again only after a statement of this process may have written (one that is not
// read-only, or a script), on whichever connection. A schema that another process changes is
// met by the engine itself, which prepares a kept statement again at its next step (its error,
// if it no longer compiles, then comes from step()). PRAGMA statements are never kept: some act
// while being prepared, not while being run. Used on the connection's thread only.
class StatementCache {
  public:
    static constexpr std::size_t kDefaultCapacity = 64;
    explicit StatementCache(sqlite3* db, std::size_t capacity = kDefaultCapacity);
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Finalizes the idle statements and gives the cache up; statements still lent out are
    // finalized when dropped (the last one frees the cache). Call before closing the handle.
    static void close(StatementCache* cache);

    Result<Statement> prepare(std::string_view sql);
    // Statements kept (idle or lent out).
    std::size_t size() const;
    // Whether every statement it lent out is back and none of the handle's is running.
    bool holds_every_statement() const;

    // A figure read from the store, kept with the handle for as long as the file's data
    // version (Connection::data_version) stays the one it was read at.
    enum class Memo { summary_stamp, sessions_seen, count };
    std::optional<std::int64_t> remembered(Memo key, std::uint32_t data_version) const;
    void remember(Memo key, std::uint32_t data_version, std::int64_t value);

    struct Slot;

  private:
    friend class Statement;
    ~StatementCache();
    void give_back(Slot* slot, sqlite3_stmt* s);
    bool make_room();
    // The schema version, read unless known; nothing when it cannot be read.
    std::optional<std::int64_t> schema_version();
    struct Slots;
    sqlite3* db_;
    sqlite3_stmt* version_ = nullptr;
    std::optional<std::int64_t> known_version_;
    std::uint64_t known_at_ = 0;  // the count of this process's writes when it was read
    std::size_t capacity_;
    std::size_t lent_ = 0;
    std::uint64_t clock_ = 0;
    bool closed_ = false;
    Slots* slots_;
    struct Remembered {
        std::uint32_t data_version;
        std::int64_t value;
    };
    std::optional<Remembered> memo_[static_cast<std::size_t>(Memo::count)];
};

class Statement {
  public:
    Statement() = default;
    Statement(sqlite3_stmt* s, sqlite3* db) : s_(s), db_(db) {}
    Statement(sqlite3_stmt* s, sqlite3* db, StatementCache* cache, StatementCache::Slot* slot)
        : s_(s), db_(db), cache_(cache), slot_(slot) {}
    Statement(Statement&& o) noexcept
        : s_(std::exchange(o.s_, nullptr)),
          db_(o.db_),
          cache_(std::exchange(o.cache_, nullptr)),
          slot_(std::exchange(o.slot_, nullptr)),
          names_(std::move(o.names_)),
          distinct_names_(o.distinct_names_) {}
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds values to parameters 1, 2, ... after checking their count.
    Status bind(std::span<const Param> params);
    Status bind(std::initializer_list<Param> params) {
        return bind(std::span<const Param>(params.begin(), params.size()));
    }
    int parameter_count() const;
    // true when a row is available.
    Result<bool> step();
    Row row() const;
    void reset();
    // Steps to the end.
    Status run();

    // Maps every row; the first failure (stepping or mapping) is the result (all or nothing).
    template <class F>
    auto collect(F&& map)
        -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
        using T = typename std::invoke_result_t<F, const Row&>::value_type;
        std::vector<T> out;
        for (;;) {
            auto more = step();
            if (!more) return fail(std::move(more).error());
            if (!*more) break;
            auto r = map(row());
            if (!r) return fail(std::move(r).error());
            out.push_back(std::move(*r));
        }
        return out;
    }

    // Maps every row, dropping the rows that fail to map; a stepping failure ends the list.
    template <class F>
    auto collect_skip(F&& map)
        -> std::vector<typename std::invoke_result_t<F, const Row&>::value_type> {
        using T = typename std::invoke_result_t<F, const Row&>::value_type;
        std::vector<T> out;
        for (;;) {
            auto more = step();
            if (!more || !*more) break;
            auto r = map(row());
            if (r) out.push_back(std::move(*r));
        }
        return out;
    }

    sqlite3_stmt* raw() const { return s_; }

  private:
    // Finalizes the statement, or hands it back to the cache it came from.
    void release();
    sqlite3_stmt* s_ = nullptr;
    sqlite3* db_ = nullptr;
    StatementCache* cache_ = nullptr;
    StatementCache::Slot* slot_ = nullptr;
    mutable std::vector<std::string> names_;  // the result's column names, read at first use
    mutable bool distinct_names_ = false;
};

// The error prefixes of a list read's three steps, e.g. {"Failed to prepare tags query: ",
// "Failed to query tags: ", "Failed to collect tags: "}.
struct StepTexts {
    std::string_view prepare;
    std::string_view query;
    std::string_view collect;
};

class Connection {
  public:
    // What dropping the connection does with its handle and its statement cache: close them
    // (nullptr), or hand them back to a pool; `tainted` says the handle must not be reused.
    using Closer = void (*)(sqlite3*, StatementCache*, bool tainted);

    Connection() = default;
    // With a cache, prepare() keeps statements there; the closer (or the connection when it
    // has none) owns both.
    explicit Connection(sqlite3* db, Closer closer = nullptr, StatementCache* cache = nullptr)
        : db_(db), closer_(closer), cache_(cache) {}
    Connection(Connection&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)),
          closer_(o.closer_),
          cache_(std::exchange(o.cache_, nullptr)),
          tainted_(std::exchange(o.tainted_, false)) {}
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens a file read-write (created when missing) with extended result codes and a 5 s
    // busy timeout. Errors: SQLite's message.
    static Result<Connection> open(const std::filesystem::path& file);

    // Whether a statement that finds the store locked waits for it (the default) or fails at
    // once with SQLite's busy code.
    void wait_for_locks(bool wait);

    // Runs a batch of statements.
    Status exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);
    // Runs one statement with the given values; the number of changed rows.
    Result<std::int64_t> execute(std::string_view sql, std::initializer_list<Param> params = {});
    Result<std::int64_t> execute(std::string_view sql, std::span<const Param> params);

    // Column 0 of the first row (kNoRows when there is none).
    template <class T>
    Result<T> query_value(std::string_view sql, std::initializer_list<Param> params = {}) {
        return query_value<T>(sql, std::span<const Param>(params.begin(), params.size()));
    }
    template <class T>
    Result<T> query_value(std::string_view sql, std::span<const Param> params) {
        auto found = POS_TRY(query_optional<T>(sql, params));
        if (!found) return fail(kNoRows);
        return std::move(*found);
    }
    // Column 0 of the first row, or nothing when there is no row: for a caller to whom "no
    // row" is an answer rather than a failure.
    template <class T>
    Result<std::optional<T>> query_optional(std::string_view sql,
                                            std::initializer_list<Param> params = {}) {
        return query_optional<T>(sql, std::span<const Param>(params.begin(), params.size()));
    }
    template <class T>
    Result<std::optional<T>> query_optional(std::string_view sql, std::span<const Param> params) {
        return query_row_optional(sql, params, [](const Row& r) { return r.get<T>(0); });
    }

    // The first row mapped by `map`, or kNoRows.
    template <class F>
    auto query_row(std::string_view sql, std::span<const Param> params, F&& map)
        -> std::invoke_result_t<F, const Row&> {
        auto st = POS_TRY(prepare(sql));
        POS_TRY(st.bind(params));
        bool has = POS_TRY(st.step());
        if (!has) return fail(kNoRows);
        return map(st.row());
    }
    template <class F>
    auto query_row(std::string_view sql, std::initializer_list<Param> params, F&& map) {
        return query_row(sql, std::span<const Param>(params.begin(), params.size()),
                         std::forward<F>(map));
    }
    // The first row mapped by `map`, or nothing when there is none; a failure to prepare, step
    // or map stays a failure.
    template <class F>
    auto query_row_optional(std::string_view sql, std::span<const Param> params, F&& map)
        -> Result<std::optional<typename std::invoke_result_t<F, const Row&>::value_type>> {
        using T = typename std::invoke_result_t<F, const Row&>::value_type;
        auto st = POS_TRY(prepare(sql));
        POS_TRY(st.bind(params));
        bool has = POS_TRY(st.step());
        if (!has) return std::optional<T>{};
        auto mapped = map(st.row());
        if (!mapped) return fail(std::move(mapped).error());
        return std::optional<T>(std::move(*mapped));
    }
    template <class F>
    auto query_row_optional(std::string_view sql, std::initializer_list<Param> params, F&& map) {
        return query_row_optional(sql, std::span<const Param>(params.begin(), params.size()),
                                  std::forward<F>(map));
    }

    // Every row mapped by `map`, all or nothing.
    template <class F>
    auto query_list(std::string_view sql, std::span<const Param> params, F&& map)
        -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
        auto st = POS_TRY(prepare(sql));
        POS_TRY(st.bind(params));
        return st.collect(std::forward<F>(map));
    }
    template <class F>
    auto query_list(std::string_view sql, std::initializer_list<Param> params, F&& map) {
        return query_list(sql, std::span<const Param>(params.begin(), params.size()),
                          std::forward<F>(map));
    }
    // The same, each step's failure prefixed with its text.
    template <class F>
    auto query_list(std::string_view sql, std::span<const Param> params, F&& map,
                    const StepTexts& texts)
        -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
        auto st = prepare(sql);
        if (!st) return fail(std::string(texts.prepare) + st.error());
        if (auto bound = st->bind(params); !bound)
            return fail(std::string(texts.query) + bound.error());
        auto rows = st->collect(std::forward<F>(map));
        if (!rows) return fail(std::string(texts.collect) + rows.error());
        return rows;
    }
    template <class F>
    auto query_list(std::string_view sql, std::initializer_list<Param> params, F&& map,
                    const StepTexts& texts) {
        return query_list(sql, std::span<const Param>(params.begin(), params.size()),
                          std::forward<F>(map), texts);
    }

    std::int64_t changes() const;
    // The main file's data version: it moves with every change of the file, by this
    // connection or any other (of any process), as seen when this connection's latest read
    // transaction began. Nothing when the engine cannot tell.
    std::optional<std::uint32_t> data_version() const;
    std::int64_t last_insert_rowid() const;
    bool in_transaction() const;
    // Whether a table (or any schema object of that name) exists.
    Result<bool> has_table(std::string_view name);
    Error last_error() const;
    sqlite3* raw() const { return db_; }
    // Gives up ownership of the handle; its kept statements are finalized.
    sqlite3* detach();
    StatementCache* statement_cache() const { return cache_; }
    // The caller changed per-connection state (a PRAGMA such as cache_size, an ATTACH, a
    // temporary table): the handle is closed when dropped instead of going back to a pool.
    void taint() { tainted_ = true; }

  private:
    void close();
    sqlite3* db_ = nullptr;
    Closer closer_ = nullptr;
    StatementCache* cache_ = nullptr;
    bool tainted_ = false;
};

// A store failure as a caller tells it apart: its kind, from SQLite's result code (extended,
// as every connection of this wrapper reports them), which the wrapper's errors carry
// (Error::code) through every context their callers put around the text, and the text. `busy`:
// a lock stayed taken through the whole wait (SQLite's busy or locked), so the same request may
// well succeed when tried again. `unique` covers a primary key; `corrupt` a damaged page,
// `not_a_database` a file of something else. A failure that did not begin in the store, or
// whose text was written anew without its cause (Error's code 0), is `other`.
struct Fault {
    enum Kind { other, busy, unique, check, foreign_key, not_null, corrupt, not_a_database, full };
    Kind kind = other;
    std::string text;
};
Fault fault_of(const Error& error);
// The kind of a result code of SQLite's.
Fault::Kind fault_kind(int code);

// Told the file's name whenever a statement, an open or a script on it meets a damaged page
// or a file that is not a database (SQLITE_CORRUPT, SQLITE_NOTADB), before the failure is
// answered. On whichever thread met it; one handler for the process (the store's).
using DamageHandler = void (*)(const char* file);
void set_damage_handler(DamageHandler handler);

// One checkpoint of a handle's write-ahead log, outside any transaction of the handle.
// `mode` is one of SQLite's SQLITE_CHECKPOINT_* modes; the locks it needs are waited for up to
// `wait` in all (instead of the handle's 5 s), after which the handle's own wait is back.
struct LogCheckpoint {
    bool busy = false;      // a lock or a reader was still held at the end of the wait
    int log_frames = 0;     // frames in the log (-1 when unknown)
    int copied_frames = 0;  // of those, frames now in the file (-1 when unknown)
};
Result<LogCheckpoint> checkpoint_log(sqlite3* db, int mode, std::chrono::milliseconds wait);

// A writer's turn in this process's line for one database file's write lock (writers_line.cpp).
// Writers of the process that begin a write transaction on the same file go in the order they
// asked: only the writer at the front tries SQLite's lock, and one that has just committed and
// writes again joins the back instead of taking the lock again ahead of those waiting. Other
// processes still meet the lock itself and the busy handler. Empty when the writer did not
// queue: its thread already holds the file's turn (a transaction on another connection of its
// own, which then waits for its own lock as before) or the file has no name. A turn ends on the
// thread that took it, at end() or when dropped.
class WriteTurn {
  public:
    WriteTurn() = default;
    WriteTurn(WriteTurn&& o) noexcept : line_(std::exchange(o.line_, nullptr)) {}
    WriteTurn& operator=(WriteTurn&& o) noexcept;
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;
    ~WriteTurn() { end(); }

    // Waits for the turn to write `db`'s file until `until`; nothing when the wait ran out (the
    // writer has left the line).
    static std::optional<WriteTurn> take(sqlite3* db, std::chrono::steady_clock::time_point until);
    // Whether a writer of this process waits in a line behind another's turn.
    static bool anyone_waiting();
    void end();

    struct Line;

  private:
    explicit WriteTurn(Line* line) : line_(line) {}
    Line* line_ = nullptr;
};

// A transaction that rolls back unless committed. Write transactions begin IMMEDIATE so that
// two writers wait for the lock instead of failing on a lock upgrade, and take their turn in
// the process's writers' line first (WriteTurn), held until the transaction ends (its commit's
// checkpoint of the log included). The line and SQLite's lock are waited for up to lock_wait()
// in all, after which the begin fails with SQLite's busy code ("数据库正忙：database is locked").
// On a connection already inside a transaction (a device's write run once, whose stored answer
// commits with it; a lent connection) it is a savepoint of that one, which never queues: its
// commit releases the savepoint, its rollback undoes only its own part, and the outer
// transaction decides.
class Transaction {
  public:
    static Result<Transaction> immediate(Connection& c);
    static Result<Transaction> deferred(Connection& c);
    Transaction(Transaction&& o) noexcept
        : c_(std::exchange(o.c_, nullptr)), nested_(o.nested_), turn_(std::move(o.turn_)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();
    void rollback();

  private:
    Transaction(Connection* c, bool nested, WriteTurn turn = {})
        : c_(c), nested_(nested), turn_(std::move(turn)) {}
    static Result<Transaction> begin(Connection& c, std::string_view sql, bool write);
    Connection* c_;
    bool nested_ = false;
    WriteTurn turn_;
};

}  // namespace pos::db
