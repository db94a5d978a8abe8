// How long in all a statement that finds the store locked keeps retrying before it fails, on
// every connection of the process: 5 s, which the program never changes. A test that counts
// many writers' turns on a loaded machine sets a longer one for its own run and puts it back;
// the retries themselves stay as they are (see wait_for_lock in sqlite.cpp).
#pragma once

#include <chrono>

namespace pos::db {

void set_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds lock_wait();

}  // namespace pos::db
