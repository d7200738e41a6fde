// The worker pool: files (jobs) and their pieces (tasks) share its
// threads, and no more of them are busy at once than the pool has.
#include "threads/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Counts who is working now, and the most there ever were.
class BusyCount {
  public:
    void enter() {
        const int now = ++busy_;
        int most = most_.load();
        while (now > most && !most_.compare_exchange_weak(most, now)) {
        }
    }
    void leave() { --busy_; }
    int most() const { return most_.load(); }

  private:
    std::atomic<int> busy_{0};
    std::atomic<int> most_{0};
};

void work() {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

TEST(Threads, JobsAndTheirTasksNeverOutnumberThePoolsThreads) {
    constexpr unsigned kThreads = 3;
    constexpr int kJobs = 12;
    constexpr int kTasksPerJob = 20;
    xwdhost::WorkerPool pool(kThreads);
    BusyCount busy;
    std::atomic<int> tasksRun{0};
    for (int job = 0; job < kJobs; ++job) {
        pool.submitJob([&] {
            busy.enter();
            auto done = std::make_shared<std::atomic<int>>(0);
            for (int task = 0; task < kTasksPerJob; ++task) {
                pool.submitTask([&, done] {
                    busy.enter();
                    work();
                    ++tasksRun;
                    busy.leave();
                    ++*done;
                    pool.notify();
                });
            }
            // Waiting is not working: the job's thread either runs tasks,
            // counted as they run, or sleeps.
            busy.leave();
            pool.helpUntil([&] { return done->load() == kTasksPerJob; });
        });
    }
    pool.waitIdle();
    EXPECT_EQ(tasksRun.load(), kJobs * kTasksPerJob);
    EXPECT_LE(busy.most(), static_cast<int>(kThreads));
    EXPECT_GE(busy.most(), 2); // and the threads did work side by side
}

TEST(Threads, APoolWithoutThreadsRunsTasksOnTheThreadThatWaits) {
    xwdhost::WorkerPool pool(0);
    std::atomic<int> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    for (int i = 0; i < 5; ++i) {
        pool.submitTask([&] {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            ++done;
        });
    }
    pool.helpUntil([&] { return done.load() == 5; });
    EXPECT_TRUE(onCaller);
}

} // namespace
