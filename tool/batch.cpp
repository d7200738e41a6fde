#include "batch.h"

#include <atomic>
#include <exception>
#include <thread>

namespace {

std::string attempt(const std::function<void(const std::string&, const std::string&)>& convert,
                    const BatchJob& job) {
    try {
        convert(job.input, job.output);
        return "";
    } catch (const std::exception& error) {
        const std::string message = error.what();
        return message.empty() ? "failed" : message;
    } catch (...) {
        return "failed for an unknown reason";
    }
}

} // namespace

void runBatch(std::vector<BatchJob>& jobs, unsigned threads,
              const std::function<void(const std::string&, const std::string&)>& convert,
              Progress& progress) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t index = next++; index < jobs.size(); index = next++) {
            BatchJob& job = jobs[index];
            if (job.error.empty()) {
                job.error = attempt(convert, job);
            }
            progress.fileDone(job.input, job.output, job.error);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads && i < jobs.size(); ++i) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
}
