/*
 * Prints the usual console report and also gathers one result per case for a markdown table.
 * ReportRuns may be called many times and keeps the newest run of a case until a median arrives;
 * order_ remembers the sequence in which cases first appeared. Finalize then compares the results
 * with their targets, counts the misses and writes the table. The miss count is therefore complete
 * only after Finalize has run.
 */
#include "summary_reporter.h"

#include "bench_images.h"
#include "targets.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace xwdbench {

namespace {

double toMilliseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return value * 1e-6;
    case benchmark::kMicrosecond:
        return value * 1e-3;
    case benchmark::kMillisecond:
        return value;
    case benchmark::kSecond:
        return value * 1e3;
    }
    return value;
}

// A counter that is absent, as in a run that failed before setting any, reads as 0.
double counterOf(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : found->second.value;
}

// "load/x11_z8" -> "X11 ZPixmap 8-bit palette"
std::string describe(const std::string& caseName) {
    // Without a slash find returns npos, and adding 1 wraps to 0, so the whole name is used. Names
    // that match no image, such as floor/read_rows, get an empty description.
    const std::string image = caseName.substr(caseName.find('/') + 1);
    const std::vector<ImageCase>& cases = imageCases();
    const auto found = std::find_if(cases.begin(), cases.end(), [&image](const ImageCase& entry) {
        return image == entry.name;
    });
    return found == cases.end() ? "" : found->description;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Mean, deviation and other aggregates are passed over; only single runs and the median
        // count.
        if (run.run_type == Run::RT_Aggregate && !median) {
            continue;
        }
        const std::string name = run.run_name.function_name;
        auto found = results_.find(name);
        if (found == results_.end()) {
            order_.push_back(name);
            found = results_.emplace(name, Result{}).first;
        }
        Result& result = found->second;
        // Once a median is stored, a single run must not replace it.
        if (result.fromMedian && !median) {
            continue;
        }
        result.failed = run.error_occurred;
        result.error = run.error_message;
        result.milliseconds = toMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
        result.megabytesPerSecond = counterOf(run, "MB/s");
        result.memcpyMegabytesPerSecond = counterOf(run, "memcpy_MB/s");
        result.ofMemcpy = counterOf(run, "of_memcpy");
        result.fromMedian = median;
    }
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    const auto reference = results_.find(kReferenceCase);
    // Stays 0 when the reference case was filtered out or failed, which marks the ratio as
    // unknown.
    const double referenceMs = reference != results_.end() && !reference->second.failed
                                   ? reference->second.milliseconds
                                   : 0.0;
    std::ostringstream table;
    table << "| Case | Image | File MB | Time ms | MB/s | memcpy MB/s | of memcpy | × "
          << kReferenceCase << " | Target | Met |\n";
    table << "|---|---|---:|---:|---:|---:|---:|---:|---|---|\n";
    for (const std::string& name : order_) {
        const Result& result = results_[name];
        table << "| `" << name << "` | " << describe(name) << " | ";
        if (result.failed) {
            // The empty cells carry the message into the last column. A failed case counts as
            // missed even if it has no target.
            table << "| | | | | | | failed: " << result.error << " |\n";
            ++missed_;
            continue;
        }
        // Recovers the file size from rate and time: 3200 MB/s for 20 ms is 64 MB.
        const double megabytes = result.megabytesPerSecond * result.milliseconds * 1e-3;
        const double timesReference = referenceMs > 0 ? result.milliseconds / referenceMs : 0.0;
        table << fixed(megabytes, 1) << " | " << fixed(result.milliseconds, 2) << " | "
              << fixed(result.megabytesPerSecond, 0) << " | "
              << fixed(result.memcpyMegabytesPerSecond, 0) << " | " << fixed(result.ofMemcpy, 2)
              << " | " << fixed(timesReference, 2) << " | ";
        const Target target = targetFor(name);
        bool met = true;
        switch (target.kind) {
        case TargetKind::None:
            table << "— | |\n";
            // Continues the loop over the cases, not the switch: this row is already complete and
            // must skip the verdict below.
            continue;
        case TargetKind::OfMemcpyAtLeast:
            table << "of memcpy ≥ " << fixed(target.limit, 2);
            met = result.ofMemcpy >= target.limit;
            break;
        case TargetKind::TimesReferenceAtMost:
            table << "× ≤ " << fixed(target.limit, 1);
            // Without a reference time the ratio is 0 and would pass any limit, so the target
            // counts as missed instead.
            met = referenceMs > 0 && timesReference <= target.limit;
            break;
        }
        table << " | " << (met ? "yes" : "**no**") << " |\n";
        missed_ += met ? 0 : 1;
    }
    // The table is written in one go after all rows are built. A failure here is only reported on
    // stderr and does not change the miss count.
    std::ofstream out(path_);
    out << table.str();
    if (!out) {
        std::fprintf(stderr, "xwd_bench: cannot write %s\n", path_.c_str());
    }
}

} // namespace xwdbench
