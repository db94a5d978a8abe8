// Test support: a fresh temporary data directory per test, seeded from a template database
// that is built once per test binary build (seeding hashes passwords, which is slow), and
// helpers to call commands through the real dispatcher or the harness binary.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "db/lock_wait.hpp"
#include "db/sqlite.hpp"
#include "dispatch/dispatcher.hpp"
#include "headless_app.hpp"

namespace pos::test {

// A temporary folder removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Column 0 of the first row on c as text; "<error>" (and a failed expectation) when it fails.
std::string text_of(db::Connection& c, const std::string& sql,
                    std::initializer_list<db::Param> params = {});

// The detail lines of the statement's EXPLAIN QUERY PLAN on c, one a line ("" and a failed
// expectation when it does not prepare).
std::string plan_of(db::Connection& c, const std::string& statement);

// Statistics as ANALYZE leaves them, given row by row: sqlite_stat1 holds exactly `rows`, and
// the planner of c reads them. A failure fails the test.
struct StatRow {
    const char* table;
    const char* index;
    const char* stat;
};
void set_statistics(db::Connection& c, std::initializer_list<StatRow> rows);

// For the life of the object a statement that finds the store locked keeps retrying for up to
// `wait` in all instead of the program's 5 s: for a test of many writers' turns, which checks
// that each got its turn and must not fail because a loaded machine ran the others slowly.
class LongLockWait {
  public:
    explicit LongLockWait(std::chrono::milliseconds wait = std::chrono::minutes(2))
        : saved_(db::lock_wait()) {
        db::set_lock_wait(wait);
    }
    ~LongLockWait() { db::set_lock_wait(saved_); }
    LongLockWait(const LongLockWait&) = delete;
    LongLockWait& operator=(const LongLockWait&) = delete;

  private:
    std::chrono::milliseconds saved_;
};

// Points HOME at a fresh folder (USERPROFILE unset). With seeded = true the store database
// is already created, migrated and seeded; otherwise the data directory is empty.
class StoreFixture : public ::testing::Test {
  protected:
    explicit StoreFixture(bool seeded = true) : seeded_(seeded) {}
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path data_dir() const { return home_.path() / ".harlun-pos"; }
    std::filesystem::path db_file() const { return data_dir() / "harlunai.db"; }
    db::Connection conn();

    // SQL on a fresh connection (or on c): a batch of statements, or one statement with the
    // values bound to ?1, ?2, ...; a failure fails the test.
    void exec(const std::string& sql, std::initializer_list<db::Param> params = {});
    static void exec(db::Connection& c, const std::string& sql,
                     std::initializer_list<db::Param> params = {});
    // Column 0 of the first row: as an integer (-1 when the query fails), or as text ("<null>"
    // for null, "<error text>" when the query fails).
    std::int64_t count(const std::string& sql, std::initializer_list<db::Param> params = {});
    std::string text_of(const std::string& sql, std::initializer_list<db::Param> params = {});
    // Every row of the tables, each value quoted, in rowid order: compared before and after a
    // refused call to show it changed nothing.
    std::string snapshot(const std::vector<std::string>& tables);
    static std::string text_of(db::Connection& c, const std::string& sql,
                               std::initializer_list<db::Param> params = {}) {
        return test::text_of(c, sql, params);
    }

    // Random bytes over the first page of `table` in `file`, the log folded into it first and
    // every pooled connection closed, so that the next read meets them.
    void spoil_table(const std::filesystem::path& file, const std::string& table);

    // Dispatches a desktop command; args is JSON text.
    dispatch::AnswerText call(const std::string& name, const std::string& args = "{}");
    Json call_ok(const std::string& name, const std::string& args = "{}");
    std::string call_err(const std::string& name, const std::string& args = "{}");

    harness::HeadlessApp app_;

  private:
    bool seeded_;
    TempDir home_;
};

class EmptyStoreFixture : public StoreFixture {
  protected:
    EmptyStoreFixture() : StoreFixture(false) {}
};

// Runs the harness binary with arguments under the given HOME; its standard output.
std::string run_harness(const std::filesystem::path& home, const std::vector<std::string>& args,
                        const std::string& stdin_text = "");

}  // namespace pos::test
