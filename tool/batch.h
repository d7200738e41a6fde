// batch.h: many conversions on one pool of threads.
//
// The filter keeps no state between calls and the kernel is thread-safe,
// so files are converted side by side, each started by one of the pool's
// threads. The same threads compress the PNG strips of the files under
// way (see host/threads/worker_pool.h), so a batch of a few large files uses
// every core and a batch of many small ones never runs more threads than
// the pool has. A failure is recorded and the batch goes on.
#ifndef XWD_TOOL_BATCH_H
#define XWD_TOOL_BATCH_H

#include "progress.h"
#include "threads/worker_pool.h"

#include <functional>
#include <string>
#include <vector>

struct BatchJob {
    std::string input;
    std::string output;
    std::string error; // set before the run when the job cannot start, or by the run
};

// Runs `convert(input, output)` for every job whose error is empty, as
// jobs of `pool`, and records what each threw. The calling thread only
// waits.
void runBatch(std::vector<BatchJob>& jobs, xwdhost::WorkerPool& pool,
              const std::function<void(const std::string&, const std::string&)>& convert,
              Progress& progress);

#endif // XWD_TOOL_BATCH_H
