/*
 * Runs queued work on a fixed set of threads, with two queues, a running count and a stop flag
 * under one mutex. Pool threads take from either queue, tasks first; a thread in helpUntil takes
 * tasks only. All waiters sleep on one condition variable, each with its own condition, which is
 * why submitting wakes them all rather than one.
 */
#include "threads/worker_pool.h"

#include <sched.h>

namespace xwdhost {

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { runThread(); });
    }
}

// Work already queued still runs: a thread leaves only when stopping_ is set and both queues are
// empty.
WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::submitTask(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void WorkerPool::submitJob(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void WorkerPool::notify() {
    {
        // Taking the lock orders the caller's change before any waiter's
        // next look at it.
        const std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
}

void WorkerPool::runThread() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty() || !jobs_.empty(); });
        if (tasks_.empty() && jobs_.empty()) {
            return; // stopping, and nothing left
        }
        std::deque<std::function<void()>>& queue = tasks_.empty() ? jobs_ : tasks_;
        std::function<void()> work = std::move(queue.front());
        queue.pop_front();
        ++running_;
        // The work runs unlocked so that it can submit more work or call helpUntil, which take the
        // same mutex.
        lock.unlock();
        work();
        work = nullptr; // release what it captured before counting it done
        lock.lock();
        --running_;
        wake_.notify_all();
    }
}

void WorkerPool::helpUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (done()) {
            return;
        }
        // done() was checked under this lock and notify() takes it too, so a change followed by
        // notify() cannot slip between the check and the sleep.
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

void WorkerPool::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return tasks_.empty() && jobs_.empty() && running_ == 0; });
}

unsigned coreCount() {
    // The cores this process may run on (taskset narrows them), not the
    // machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

} // namespace xwdhost
