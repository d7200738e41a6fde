// xwd_bench: the Google Benchmark cases of fltLoad and fltSave.
//
//   xwd_bench [--summary=FILE] [benchmark options]
//
// With --summary the results are also written to FILE as a markdown table
// that holds each case against its target; the exit status is then 1 when
// a target was missed.
#include "summary_reporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char kSummaryFlag[] = "--summary=";

// Takes --summary=FILE out of the arguments, which Google Benchmark would
// refuse as unknown.
std::string takeSummaryPath(int* argc, char** argv) {
    std::string path;
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strncmp(argv[i], kSummaryFlag, sizeof kSummaryFlag - 1) == 0) {
            path = argv[i] + sizeof kSummaryFlag - 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return path;
}

} // namespace

int main(int argc, char** argv) {
    const std::string summaryPath = takeSummaryPath(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (summaryPath.empty()) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    xwdbench::SummaryReporter reporter(summaryPath);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.missedTargets() == 0 ? 0 : 1;
}
