// Brings the store database file to the current schema at every start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "db/seed.hpp"
#include "db/sqlite.hpp"

namespace pos::db {

// Opens the store, refuses a file of a newer schema version, creates what is missing, migrates
// older shapes, records version 2 and writes the seed data. Prints
// "Database initialized successfully. Schema version: 2" on success; a returned error is
// for the caller to report ("Database initialization error: {}"). Safe to run again on a
// current file: it then changes nothing. `hash` makes the initial accounts' password hashes
// (security::hash_password).
// First the data folder: one where no file can be made is refused ("数据文件夹无法写入（只读
// 或无权限）：{path}"), and so is a store file this program may not write, marked read-only or
// closed to this user ("数据库文件无法写入（只读或无权限）：{path}"). Then the open checks
// (check_store_file): a store that fails them is left as it is and its text returned; a
// zero-length file whose journal and log hold nothing (an earlier first start cut short) is
// made anew, unless backups lie beside it. Where no store file exists, `backups` (when given)
// counts the backups of one: with any, no store is made and the start is refused ("未找到数据库
// 文件，但发现 {n} 个备份：请从备份恢复，或确认新建空白门店"); the owner restores one or asks for
// a new store. Every refusal is recorded as the store's condition. A new store is made and
// seeded under a temporary name beside the store, flushed and renamed into place, so that a
// start cut at any moment leaves no store file or a whole one; a temporary store left by a cut
// start is removed. The checks and the making of a new store run under an exclusive lock of
// the data folder ("harlunai.db.lock"), so that two programs started together make one store.
using BackupCounter = std::function<std::size_t()>;
Status init_db(PasswordHasher hash, const BackupCounter& backups = {});

// The owner's new blank store where the file was lost beside its backups: init_db without the
// count of backups. False, and nothing done, when a store file is there by the time the folder
// lock is held (another program made it meanwhile).
Result<bool> make_blank_store(PasswordHasher hash);

// The checks at open, reading only the file's header: a file that is not a SQLite database (a
// zero-length one included) is "数据库文件不是有效的门店数据：{path}", one of a schema version
// above the program's "数据库版本 {n} 高于本程序支持的版本 {m}，请升级程序". Either is
// recorded as the store's condition. No file at all passes: the store is made new.
Status check_store_file(const std::filesystem::path& file);

// PRAGMA quick_check on `c`: true when it answers "ok", false when it finds a fault or meets a
// damaged page on the way; an error for a check that could not run (interrupted, busy).
Result<bool> passes_quick_check(Connection& c);

// PRAGMA quick_check over the whole store file, on a read-only connection of its own (the check
// the backup runs on its image: the file's pages and indexes, not the rows' CHECK constraints). A
// store that fails it is recorded as damaged ("数据库文件已损坏，请从备份恢复： {path}") and that
// text returned; a check that cannot run says why.
Status check_store_integrity();

// Records the store of the current data directory as damaged (a check elsewhere found it so)
// and gives its text.
std::string mark_store_damaged();

// Runs check_store_integrity on a worker thread, so that the window, the commands and the
// LAN service work meanwhile, and again every 6 hours while the store stays sound; `damaged` is
// told the text when the store failed. Ended (the check interrupted) when the program exits.
// One at a time: called again while one runs it does nothing; after one ended on a refused
// store (a restore then put another in its place) it starts anew.
void start_store_integrity_check(std::function<void(const std::string&)> damaged);

// The planner statistics step that follows init_db at every start (and so after a migration,
// and at the start after a restore): a full ANALYZE, bounded by analysis_limit, when
// sqlite_stat1 is missing or a store table holding rows has no statistics yet; otherwise
// PRAGMA optimize. Without statistics the planner picks poor indexes for the large reads.
Status refresh_statistics(Connection& c);

}  // namespace pos::db
