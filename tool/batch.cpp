/*
 * Turns each batch entry into a pool job whose exception, if any, becomes the entry's error text,
 * and returns once the pool is idle.
 */
#include "batch.h"

#include <exception>

namespace {

std::string attempt(const std::function<void(const std::string&, const std::string&)>& convert,
                    const BatchJob& job) {
    try {
        convert(job.input, job.output);
        return "";
    } catch (const std::exception& error) {
        const std::string message = error.what();
        // Empty text means success, so a blank message is replaced.
        return message.empty() ? "failed" : message;
    } catch (...) {
        return "failed for an unknown reason";
    }
}

} // namespace

void runBatch(std::vector<BatchJob>& jobs, xwdhost::WorkerPool& pool,
              const std::function<void(const std::string&, const std::string&)>& convert,
              Progress& progress) {
    for (BatchJob& job : jobs) {
        pool.submitJob([&job, &convert, &progress] {
            if (job.error.empty()) {
                job.error = attempt(convert, job);
            }
            progress.fileDone(job.input, job.output, job.error);
        });
    }
    // The queued lambdas hold references to the caller's objects, so they must finish before this
    // returns.
    pool.waitIdle();
}
