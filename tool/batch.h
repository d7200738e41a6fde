// batch.h: many conversions on a pool of threads.
//
// The filter keeps no state between calls and the kernel is thread-safe,
// so files are converted side by side, each by one thread from start to
// end. A failure is recorded and the batch goes on.
#ifndef XWD_TOOL_BATCH_H
#define XWD_TOOL_BATCH_H

#include "progress.h"

#include <functional>
#include <string>
#include <vector>

struct BatchJob {
    std::string input;
    std::string output;
    std::string error; // set before the run when the job cannot start, or by the run
};

// Runs `convert(input, output)` for every job whose error is empty, on
// `threads` threads, and records what each threw.
void runBatch(std::vector<BatchJob>& jobs, unsigned threads,
              const std::function<void(const std::string&, const std::string&)>& convert,
              Progress& progress);

#endif // XWD_TOOL_BATCH_H
