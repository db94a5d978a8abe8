// How long in all a statement that finds the store locked keeps retrying before it fails, on
// every connection of the process: kLockWait, which the program never changes. A test that
// counts many writers' turns on a loaded machine sets a longer one for its own run and puts it
// back; the retries themselves stay as they are (see wait_for_lock in sqlite.cpp). Whatever
// holds the writers' lock on the program's behalf (the log's gate, log_restart.cpp) holds it
// for far less, so that a writer's wait outlasts it.
#pragma once

#include <chrono>

namespace pos::db {

inline constexpr std::chrono::milliseconds kLockWait{5000};

void set_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds lock_wait();
// When a statement of this process last found the store locked and waited on (the epoch of
// the steady clock if none has): a background writer gives way while this is recent.
std::chrono::steady_clock::time_point last_lock_retry();

}  // namespace pos::db
