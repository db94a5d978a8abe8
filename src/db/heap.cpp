#include "db/heap.hpp"

#include <sqlite3.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pos::db {

namespace {

#if defined(__GLIBC__)
HeapTrim::Duration process_time() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The worker that gives the freed heap back by HeapTrim's rule; ended and joined at exit,
// so that it is never inside the allocator while the exit frees.
struct Trimmer {
    std::mutex m;
    std::condition_variable cv;
    bool ending = false;
    std::thread worker;

    ~Trimmer() {
        {
            std::lock_guard lock(m);
            ending = true;
        }
        cv.notify_all();
        if (worker.joinable()) worker.join();
    }

    void start() {
        worker = std::thread([this] {
            HeapTrim rule;
            auto used = process_time();
            auto at = std::chrono::steady_clock::now();
            std::unique_lock lock(m);
            while (!cv.wait_for(lock, HeapTrim::kPeriod, [this] { return ending; })) {
                auto now_used = process_time();
                auto now = std::chrono::steady_clock::now();
                if (rule.after(now_used - used, now - at)) malloc_trim(0);
                // The trim's own time is not the next period's work.
                used = process_time();
                at = std::chrono::steady_clock::now();
            }
        });
    }
};
#endif

}  // namespace

bool HeapTrim::after(Duration used, Duration period) {
    const bool quiet = period.count() > 0 && static_cast<double>(used.count()) <
                                                 kQuietShare * static_cast<double>(period.count());
    if (quiet) {
        busy_ = Duration{0};
        return std::exchange(worked_, false);
    }
    worked_ = true;
    busy_ += period;
    if (busy_ < kBusyEvery) return false;
    busy_ = Duration{0};
    return true;
}

void keep_freed_heap() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        // A read that builds a temporary b-tree (an IN list, a sort) frees its page cache when
        // it ends, and glibc then hands the top of the heap back to the system, only to fault it
        // in again on the next read: on a virtual machine that was about 2 ms of every customer
        // search. Freed heap up to 64 MiB stays with the process while it works, and goes back
        // once it is quiet, and once a minute while it works (HeapTrim).
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        // glibc gives each thread that meets a busy arena one of its own, up to eight per
        // processor, and each keeps its own freed heap: under 32 devices the LAN service's 37
        // threads (two per processor) held 32 arenas, and what they kept grew all along as every
        // connection's page cache passed through them. Four arenas serve those threads (each
        // thread's own cache takes most small calls without an arena's lock) and bound it.
        mallopt(M_ARENA_MAX, 4);
        static Trimmer trimmer;
        trimmer.start();
#endif
        // Each pooled connection may keep 16 MiB of pages (store.cpp); twenty of them reading a
        // large store that nobody writes would keep 320 MiB. Together SQLite keeps at most
        // kSqliteHeapLimit: past it a connection reuses its own least recent pages before it
        // asks for more.
        sqlite3_soft_heap_limit64(kSqliteHeapLimit);
    });
}

}  // namespace pos::db
