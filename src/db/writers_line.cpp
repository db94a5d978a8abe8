// The writers' line: this process's writers of one database file take SQLite's write lock in
// the order they asked for it. Without it every waiting writer retried the lock on its own and
// the writer that had just committed took it again at once with its next BEGIN IMMEDIATE, so
// under a steady stream of writes one writer could wait hundreds of others' turns (one took 60
// turns in a row while seven waited). In the line each writer waits at most one turn of each
// other writer of the process.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/sqlite.hpp"

namespace pos::db {

struct WriteTurn::Line {
    std::string file;
    // The front holds the turn (nullptr once it has taken it); behind it the writers waiting,
    // each woken alone when it comes to the front.
    std::deque<std::condition_variable*> queue;
};

namespace {

std::mutex g_m;
// By file name; a line goes once no writer is in it.
std::unordered_map<std::string, WriteTurn::Line>& lines() {
    static auto* m = new std::unordered_map<std::string, WriteTurn::Line>;  // threads at exit
    return *m;
}
std::atomic<int> g_waiting{0};
// The lines whose turn this thread holds.
thread_local std::vector<WriteTurn::Line*> t_held;

}  // namespace

WriteTurn& WriteTurn::operator=(WriteTurn&& o) noexcept {
    if (this != &o) {
        end();
        line_ = std::exchange(o.line_, nullptr);
    }
    return *this;
}

bool WriteTurn::anyone_waiting() {
    return g_waiting.load(std::memory_order_relaxed) > 0;
}

std::optional<WriteTurn> WriteTurn::take(sqlite3* db, std::chrono::steady_clock::time_point until) {
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return WriteTurn();
    std::unique_lock lock(g_m);
    auto [at, fresh] = lines().try_emplace(name);
    Line& line = at->second;
    if (fresh) line.file = name;
    // Waiting behind its own turn would never end.
    if (std::find(t_held.begin(), t_held.end(), &line) != t_held.end()) return WriteTurn();
    std::condition_variable me;
    line.queue.push_back(&me);
    // Leaves the line however the wait ends (a wait run out, a thread cancelled in it).
    struct Place {
        Line& line;
        std::condition_variable* me;
        bool taken = false;
        ~Place() {
            if (!taken) line.queue.erase(std::find(line.queue.begin(), line.queue.end(), me));
        }
    } place{line, &me};
    if (line.queue.front() != &me) {
        g_waiting.fetch_add(1, std::memory_order_relaxed);
        const bool mine = me.wait_until(lock, until, [&] { return line.queue.front() == &me; });
        g_waiting.fetch_sub(1, std::memory_order_relaxed);
        if (!mine) return std::nullopt;  // behind others: no one to wake
    }
    place.taken = true;
    line.queue.front() = nullptr;
    t_held.push_back(&line);
    return WriteTurn(&line);
}

void WriteTurn::end() {
    Line* line = std::exchange(line_, nullptr);
    if (!line) return;
    std::lock_guard lock(g_m);
    t_held.erase(std::find(t_held.begin(), t_held.end(), line));
    line->queue.pop_front();
    // Woken under the lock: until it has it again the waiter is still in its wait.
    if (!line->queue.empty())
        line->queue.front()->notify_one();
    else
        lines().erase(lines().find(line->file));
}

}  // namespace pos::db
