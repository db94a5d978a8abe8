/*
 * Gives each test its own HOME folder with a store in it, and the helpers that query, damage,
 * compare and call into that store. For a seeded fixture, SetUp copies a template database into
 * the folder and then points HOME there; the template is built once under a file lock by whichever
 * process comes first. The store is found through HOME, so connections and commands belong after
 * SetUp. The harness binary gets its HOME on its own command line instead.
 */
#include "test_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/clock.hpp"
#include "db/init.hpp"
#include "db/store.hpp"
#include "security/password.hpp"

namespace pos::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        // create_directory returns false when the folder already exists, so a name that is taken
        // leads to another draw instead of a shared folder.
        path_ = fs::temp_directory_path() / ("pos-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

// The seeded template lives beside the temp files, keyed by this binary's identity, so a
// rebuilt binary seeds anew. A lock file keeps parallel test processes from racing.
fs::path template_db() {
    struct stat st {};
    ::stat("/proc/self/exe", &st);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // Path, modification time and size together name the template, so two test binaries, or two
    // builds of one, get separate folders.
    std::size_t h = std::hash<std::string>{}(exe + ":" + std::to_string(st.st_mtime) + ":" +
                                             std::to_string(st.st_size));
    fs::path dir = fs::temp_directory_path() / ("pos-template-" + std::to_string(h));
    fs::path file = dir / ".harlun-pos" / "harlunai.db";
    fs::create_directories(dir);
    // The lock is held from before the check for "ready" until after seeding: a second process
    // waits here, then finds the marker and skips the work.
    int lock = ::open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    ::flock(lock, LOCK_EX);
    // The marker is tested, not the database file, because it is written last. A run that died
    // halfway leaves a database but no marker, and the next process goes through the seeding
    // again.
    if (!fs::exists(dir / "ready")) {
        const char* old_home = std::getenv("HOME");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        std::string saved = old_home ? old_home : "";
        ::setenv("HOME", dir.c_str(), 1);
        auto r = db::init_db(security::hash_password);
        if (!r) {
            std::fprintf(stderr, "template init failed: %s\n", r.error().c_str());
            std::abort();
        }
        {
            // Fold the write-ahead log into the file so a plain copy holds everything.
            auto c = db::get_connection();
            if (c) (void)c->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        }
        std::ofstream(dir / "ready") << "1";
        ::setenv("HOME", saved.c_str(), 1);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return file;
}

}  // namespace

void StoreFixture::SetUp() {
    ::unsetenv("USERPROFILE");
    if (seeded_) {
        fs::path tpl = template_db();
        // copy_file does not create missing parent folders, so the data directory has to exist
        // first.
        fs::create_directories(data_dir());
        fs::copy_file(tpl, db_file(), fs::copy_options::overwrite_existing);
    }
    ::setenv("HOME", home_.path().c_str(), 1);
}

void StoreFixture::TearDown() {
    // Releases a clock time the test may have pinned, which would otherwise carry over into the
    // next test of the same process.
    set_fixed_now(std::nullopt);
}

db::Connection StoreFixture::conn() {
    auto c = db::get_connection();
    if (!c) ADD_FAILURE() << c.error();
    return std::move(*c);
}

std::string text_of(db::Connection& c, const std::string& sql,
                    std::initializer_list<db::Param> params) {
    auto v = c.query_value<std::string>(sql, params);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error());
    return v ? *v : std::string("<error>");
}

std::string plan_of(db::Connection& c, const std::string& statement) {
    auto st = c.prepare("EXPLAIN QUERY PLAN " + statement);
    EXPECT_TRUE(st) << st.error() << "\n" << statement;
    if (!st) return {};
    std::string plan;
    for (;;) {
        auto more = st->step();
        if (!more || !*more) break;
        // EXPLAIN QUERY PLAN returns id, parent, an unused column and detail, so the readable text
        // is column 3.
        auto detail = st->row().text(3);
        if (detail) plan += *detail + "\n";
    }
    return plan;
}

void set_statistics(db::Connection& c, std::initializer_list<StatRow> rows) {
    // ANALYZE is run first because it creates sqlite_stat1, which an ordinary CREATE TABLE may not
    // do; the rows it gathered are then deleted to make room for the given ones.
    auto made = c.exec("ANALYZE; DELETE FROM sqlite_stat1");
    EXPECT_TRUE(made) << made.error();
    for (const auto& r : rows) {
        auto put = c.execute("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?1, ?2, ?3)",
                             {std::string(r.table), std::string(r.index), std::string(r.stat)});
        EXPECT_TRUE(put) << put.error();
    }
    // Makes this connection load the rows just inserted. Without it the planner would keep using
    // the statistics it already holds.
    auto read = c.exec("ANALYZE sqlite_schema");
    EXPECT_TRUE(read) << read.error();
}

void StoreFixture::exec(const std::string& sql, std::initializer_list<db::Param> params) {
    auto c = conn();
    exec(c, sql, params);
}

void StoreFixture::exec(db::Connection& c, const std::string& sql,
                        std::initializer_list<db::Param> params) {
    Status r = params.size() == 0 ? c.exec(sql) : status_of(c.execute(sql, params));
    // ASSERT_TRUE returns from this helper only; the test that called it is marked failed but runs
    // on.
    ASSERT_TRUE(r) << r.error() << "\n" << sql;
}

std::int64_t StoreFixture::count(const std::string& sql, std::initializer_list<db::Param> params) {
    auto c = conn();
    auto n = c.query_value<std::int64_t>(sql, params);
    EXPECT_TRUE(n) << n.error() << "\n" << sql;
    return n ? *n : -1;
}

std::string StoreFixture::text_of(const std::string& sql, std::initializer_list<db::Param> params) {
    auto c = conn();
    auto v = c.query_value<std::optional<std::string>>(sql, params);
    if (!v) return "<" + v.error() + ">";
    return *v ? **v : "<null>";
}

void StoreFixture::spoil_table(const std::filesystem::path& file, const std::string& table) {
    std::int64_t root = 0, page = 0;
    {
        auto c = db::Connection::open(file);
        ASSERT_TRUE(c);
        // Pages are numbered from 1, so the table's first page starts at (root - 1) * page: root 5
        // with 4096-byte pages gives offset 16384. The block closes this connection before the
        // store is acquired exclusively below.
        root = *c->query_value<std::int64_t>("SELECT rootpage FROM sqlite_master WHERE name = ?1",
                                             {table});
        page = *c->query_value<std::int64_t>("PRAGMA page_size");
    }
    ASSERT_TRUE(db::ExclusiveStore::acquire());
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page);
    // The fixed seed writes the same bytes on every run, so a failure can be repeated.
    std::mt19937 bytes(11);
    for (std::int64_t i = 0; i < page; ++i) f.put(static_cast<char>(bytes()));
}

std::string StoreFixture::snapshot(const std::vector<std::string>& tables) {
    auto c = conn();
    std::string out;
    for (const auto& t : tables) {
        auto cols = c.query_list("SELECT name FROM pragma_table_info('" + t + "')", {},
                                 [](const db::Row& r) { return r.text(0); });
        EXPECT_TRUE(cols) << t;
        if (!cols) continue;
        // Builds one text expression per row: columns a and b give quote(a) || '|' || quote(b).
        // quote() turns null into the word NULL, where a bare null would make the whole
        // concatenation null, and it keeps the text '1' apart from the number 1.
        std::string expr;
        for (const auto& col : *cols)
            expr += (expr.empty() ? "" : " || '|' || ") + std::string("quote(") + col + ")";
        auto rows = c.query_list("SELECT " + expr + " FROM " + t + " ORDER BY rowid", {},
                                 [](const db::Row& r) { return r.text(0); });
        EXPECT_TRUE(rows) << rows.error();
        out += "[" + t + "]\n";
        if (rows)
            for (const auto& r : *rows) out += r + "\n";
    }
    return out;
}

dispatch::AnswerText StoreFixture::call(const std::string& name, const std::string& args) {
    dispatch::Call c;
    c.name = name;
    c.app = &app_;
    // Arguments that do not parse fail the test here and are not dispatched, so a typing slip in a
    // test does not pass for a refusal by the command.
    auto parsed = parse_json(args);
    if (!parsed) {
        ADD_FAILURE() << "bad JSON in test: " << args;
        return fail("bad JSON");
    }
    c.args = std::move(*parsed);
    return dispatch::dispatch_blocking(std::move(c));
}

Json StoreFixture::call_ok(const std::string& name, const std::string& args) {
    auto a = call(name, args);
    if (!a) {
        ADD_FAILURE() << name << " failed: " << a.error();
        // The caller goes on with a null Json, the test being already marked as failed.
        return Json();
    }
    return Json::parse(*a);
}

std::string StoreFixture::call_err(const std::string& name, const std::string& args) {
    auto a = call(name, args);
    if (a) {
        ADD_FAILURE() << name << " succeeded unexpectedly: " << *a;
        return "";
    }
    return a.error();
}

std::string run_harness(const fs::path& home, const std::vector<std::string>& args,
                        const std::string& stdin_text) {
    TempDir io;
    fs::path in = io.path() / "in", out = io.path() / "out";
    std::ofstream(in) << stdin_text;
    std::string cmd = "env -u USERPROFILE HOME='" + home.string() + "' '" POS_HARNESS_PATH "'";
    for (const auto& a : args) {
        std::string q;
        // Each argument is put in single quotes for the shell, and a quote inside it closes,
        // escapes and reopens them: it's becomes 'it'\''s'.
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " '" + q + "'";
    }
    cmd += " < '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace pos::test
