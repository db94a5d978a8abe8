// Worker threads for the commands that wait on the network. The pool keeps `base` threads and
// adds one whenever a job would wait because every thread is busy, up to `most`; an added
// thread ends after `idle` without work. A pool of one thread runs its jobs in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace pos::dispatch {

class TaskPool {
  public:
    explicit TaskPool(unsigned base, unsigned most = 0,
                      std::chrono::milliseconds idle = std::chrono::seconds(30));
    // Runs the jobs already posted, then joins every thread.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    void post(std::function<void()> job);
    std::size_t threads();

  private:
    using Threads = std::list<std::thread>;
    void spawn(bool extra);
    void work(Threads::iterator self, bool extra);

    const unsigned base_, most_;
    const std::chrono::milliseconds idle_limit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::size_t busy_ = 0;  // threads running a job
    Threads threads_;
    std::vector<std::thread> ended_;  // extra threads that ended, to be joined
};

TaskPool& task_pool();

}  // namespace pos::dispatch
