// How long in all a statement that finds the store locked keeps retrying before it fails, on
// every connection of the process: kLockWait, which the program never changes. A write
// transaction's wait in the writers' line (WriteTurn, writers_line.cpp) counts towards the
// same wait. A test that counts many writers' turns on a loaded machine sets a longer one for
// its own run and puts it back; the retries themselves stay as they are (see wait_for_lock in
// sqlite.cpp). Whatever holds the writers' lock on the program's behalf (the log's gate,
// log_restart.cpp) holds it for far less, so that a writer's wait outlasts it.
#pragma once

#include <chrono>

namespace pos::db {

inline constexpr std::chrono::milliseconds kLockWait{5000};

void set_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds lock_wait();
// When a statement of this process last found the store locked and waited on (the epoch of
// the steady clock if none has), or now while a writer waits in the writers' line: a
// background writer gives way while this is recent.
std::chrono::steady_clock::time_point last_lock_retry();

// For tests only, which put `line` back: how the writers of this process wait for a locked
// store. `line` (the program's): write transactions take their turn in the writers' line and
// retry the lock with the program's short, even pauses. `plain_timeout`: no line, and every
// connection waits with SQLite's own busy timeout of lock_wait() (a back-off to 100 ms
// between tries), set again at each write transaction's begin: what a test compares the line
// against.
enum class LockWaiting { line, plain_timeout };
void set_lock_waiting(LockWaiting how);

}  // namespace pos::db
