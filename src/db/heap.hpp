// How the process keeps the heap it freed: enough to serve the next burst of reads without
// faulting pages in again, and given back to the system once the process has been quiet, and
// once a minute while it works.
#pragma once

#include <chrono>

namespace pos::db {

// Sets the allocator up for the store (once; later calls do nothing) and starts the trims. Call
// before the service threads start: the arenas' bound applies to those made later.
void keep_freed_heap();

// What SQLite may hold in all, its connections' page caches with the rest.
inline constexpr long long kSqliteHeapLimit = 128LL * 1024 * 1024;

// When the freed heap is given back: the processor time the process used in each period of
// wall time decides. A period quiet after work trims; further quiet periods do not (there is
// nothing new to give back) until work is seen again. Work trims once a minute: what glibc
// keeps between calls otherwise grows for as long as the work goes on, a little with each burst
// that frees its pages in a different place.
class HeapTrim {
  public:
    using Duration = std::chrono::nanoseconds;
    static constexpr Duration kPeriod = std::chrono::seconds(10);
    static constexpr Duration kBusyEvery = std::chrono::seconds(60);
    // Quiet: less than this share of one processor over the period.
    static constexpr double kQuietShare = 0.02;

    // The processor time used during the last `period`; true when the heap is to be trimmed now.
    bool after(Duration used, Duration period);

  private:
    bool worked_ = true;  // the start counts as work: it made the heap that is there
    Duration busy_{0};    // the wall time of work since the last trim
};

}  // namespace pos::db
