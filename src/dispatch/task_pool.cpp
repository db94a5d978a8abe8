#include "dispatch/task_pool.hpp"

#include <algorithm>

namespace pos::dispatch {

TaskPool::TaskPool(unsigned base, unsigned most, std::chrono::milliseconds idle)
    : base_(std::max(base, 1u)), most_(std::max(most, base_)), idle_limit_(idle) {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < base_; ++i) spawn(false);
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // Once stopping, no thread moves itself between the lists.
    for (auto& t : threads_) t.join();
    for (auto& t : ended_) t.join();
}

// With the lock held: the new thread's first step waits for the lock, so its handle is in
// place before it runs.
void TaskPool::spawn(bool extra) {
    auto self = threads_.emplace(threads_.end());
    *self = std::thread([this, self, extra] { work(self, extra); });
}

void TaskPool::post(std::function<void()> job) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // More unfinished jobs than threads: one more thread rather than letting the job wait
        // behind a long one.
        if (busy_ + jobs_.size() > threads_.size() && threads_.size() < most_) spawn(true);
        ended.swap(ended_);
    }
    cv_.notify_one();
    for (auto& t : ended) t.join();
}

std::size_t TaskPool::threads() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void TaskPool::work(Threads::iterator self, bool extra) {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto ready = [this] { return stopping_ || !jobs_.empty(); };
        bool woke = true;
        if (extra)
            woke = cv_.wait_for(lock, idle_limit_, ready);
        else
            cv_.wait(lock, ready);
        if (jobs_.empty()) {
            if (stopping_) return;
            if (!woke) {
                // Idle too long: an added thread ends; the next post joins it.
                ended_.push_back(std::move(*self));
                threads_.erase(self);
                return;
            }
            continue;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        job();
        job = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        --busy_;
    }
}

TaskPool& task_pool() {
    // Network-bound tasks mostly wait (an AI answer may take minutes): a few threads stay, more
    // are added while every one is busy.
    static TaskPool pool(4, 64);
    return pool;
}

}  // namespace pos::dispatch
