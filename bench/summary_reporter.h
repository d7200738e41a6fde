// summary_reporter.h: the benchmark results as a markdown table.
//
// Prints to the console as usual and, at the end, writes one row per case
// with its time, its throughput beside memcpy, its time against the
// reference case, and whether it meets its target. With repetitions the
// medians are used.
#ifndef XWD_BENCH_SUMMARY_REPORTER_H
#define XWD_BENCH_SUMMARY_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace xwdbench {

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(std::string path) : path_(std::move(path)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Targets missed, after Finalize.
    int missedTargets() const { return missed_; }

  private:
    struct Result {
        bool failed = false;
        std::string error;
        double milliseconds = 0;
        double megabytesPerSecond = 0;
        double memcpyMegabytesPerSecond = 0;
        double ofMemcpy = 0;
        bool fromMedian = false;
    };

    std::string path_;
    std::vector<std::string> order_; // case names as they ran
    std::map<std::string, Result> results_;
    int missed_ = 0;
};

} // namespace xwdbench

#endif // XWD_BENCH_SUMMARY_REPORTER_H
