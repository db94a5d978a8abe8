#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "db/heap.hpp"

namespace pos::db {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The rule over a run of periods: the processor time each used, and whether the freed heap is
// given back after it.
TEST(HeapTrim, GivesTheHeapBackOnceAfterWorkEndsAndEachMinuteOfWork) {
    struct Period {
        milliseconds used;
        bool trims;
    };
    struct Case {
        const char* name;
        std::vector<Period> periods;
    };
    const std::vector<Case> cases = {
        {"quiet from the start: the start's heap goes once",
         {{milliseconds(5), true}, {milliseconds(5), false}, {milliseconds(0), false}}},
        {"busy, then quiet", {{seconds(40), false}, {seconds(9), false}, {milliseconds(10), true}}},
        {"quiet again only after work",
         {{milliseconds(10), true},
          {milliseconds(150), false},
          {milliseconds(300), false},
          {milliseconds(10), true}}},
        {"a minute of work, and the next",
         {{seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), true},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), false},
          {seconds(8), true}}},
        {"a quiet period starts the minute again",
         {{seconds(1), false},
          {seconds(1), false},
          {seconds(1), false},
          {seconds(1), false},
          {milliseconds(0), true},
          {seconds(1), false},
          {seconds(1), false},
          {seconds(1), false},
          {seconds(1), false},
          {seconds(1), false},
          {seconds(1), true}}},
        // 2% of the 10 s period is 200 ms: at it the period counts as work.
        {"the share's edge", {{milliseconds(200), false}, {milliseconds(199), true}}},
    };
    for (const auto& c : cases) {
        HeapTrim rule;
        for (std::size_t i = 0; i < c.periods.size(); ++i)
            EXPECT_EQ(rule.after(c.periods[i].used, HeapTrim::kPeriod), c.periods[i].trims)
                << c.name << ", period " << i + 1;
    }
    HeapTrim none;
    EXPECT_FALSE(none.after(milliseconds(0), milliseconds(0))) << "a period of no time";
}

#if defined(__GLIBC__)
// The heaps glibc holds, from malloc_info's report.
std::size_t arenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    malloc_info(0, f);
    std::fclose(f);
    std::string report(text, size);
    std::free(text);
    std::size_t n = 0;
    for (auto at = report.find("<heap nr="); at != std::string::npos;
         at = report.find("<heap nr=", at + 1))
        ++n;
    return n;
}

// Threads that all allocate at once each meet a busy arena; the bound keeps them to four.
// SQLite's own heap is bounded as well.
TEST(KeepFreedHeap, BoundsTheArenasBusyThreadsGet) {
    keep_freed_heap();
    std::vector<std::thread> threads;
    for (int t = 0; t < 32; ++t)
        threads.emplace_back([] {
            std::vector<void*> held;
            for (int i = 0; i < 20000; ++i) {
                held.push_back(std::malloc(64 + i % 512));
                if (held.size() > 64) {
                    std::free(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* p : held) std::free(p);
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(arenas(), 4u);
    // SQLite's part is bounded too (a negative value only reads the limit).
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), kSqliteHeapLimit);
}
#endif

}  // namespace
}  // namespace pos::db
