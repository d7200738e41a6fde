// worker_pool.h: one set of threads for all the work of a process.
//
// Two kinds of work share the threads. Jobs are long (a whole file of a
// batch); tasks are short pieces of a job (a strip of a PNG to compress).
// A free thread takes a task before a job, so the pieces of files already
// started finish before new files begin and memory stays bounded. A thread
// that waits for its own tasks runs queued tasks meanwhile, never jobs, so
// waiting neither idles a core nor nests one file inside another. The pool
// never runs more threads than it was given, plus the one thread (if any)
// that waits in helpUntil from outside the pool.
#ifndef XWD_HOST_WORKER_POOL_H
#define XWD_HOST_WORKER_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace xwdhost {

class WorkerPool {
  public:
    // `threads` may be 0: then work runs only on threads that help.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // Queues a short task. It must not throw; it should record failure.
    void submitTask(std::function<void()> task);
    // Queues a job; jobs run only on the pool's own threads.
    void submitJob(std::function<void()> job);
    // Runs queued tasks on the calling thread until `done()` holds,
    // sleeping when there is none. `done` is checked under the pool's
    // lock; call notify() after changing what it reads.
    void helpUntil(const std::function<bool()>& done);
    // Waits until every job and task has run.
    void waitIdle();
    // Wakes threads waiting in helpUntil to check their condition again.
    void notify();

  private:
    void runThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The number of threads to use when none is asked for: one per core.
unsigned coreCount();

} // namespace xwdhost

#endif // XWD_HOST_WORKER_POOL_H
