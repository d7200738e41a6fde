/*
 * Runs the timed loop of a benchmark and turns two summed times into its counters. In each pass
 * the optional preparation comes before the clock starts, the conversion supplies the iteration
 * time, and the copy is timed on its own. Cases must be registered with UseManualTime for the time
 * set here to be the one reported.
 */
#include "beside_memcpy.h"

#include "host_api.h"

#include <chrono>
#include <cstring>
#include <string>

namespace xwdbench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

void runBesideMemcpy(benchmark::State& state, const std::vector<uint8_t>& source,
                     const std::function<int32_t()>& conversion,
                     const std::function<void()>& prepare) {
    // Touched before timing, like the conversion's target.
    std::vector<uint8_t> target(source.size(), 0);
    double conversionSeconds = 0;
    double copySeconds = 0;
    while (state.KeepRunning()) {
        if (prepare) {
            prepare();
        }
        const Clock::time_point start = Clock::now();
        const int32_t status = conversion();
        const double seconds = secondsSince(start);
        if (status != FLT_OK) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        conversionSeconds += seconds;

        const Clock::time_point copyStart = Clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        // Nothing reads the copied bytes, so these two calls keep the compiler from dropping the
        // memcpy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        copySeconds += secondsSince(copyStart);
    }
    // A failure in the first pass leaves both sums at zero, and the divisions below need them
    // positive.
    if (conversionSeconds <= 0 || copySeconds <= 0) {
        return;
    }
    const double megabytes =
        static_cast<double>(source.size()) * 1e-6 * static_cast<double>(state.iterations());
    state.counters["MB/s"] = megabytes / conversionSeconds;
    state.counters["memcpy_MB/s"] = megabytes / copySeconds;
    // For 64 MB converted in 20 ms and copied in 10 ms this gives 0.5, beside 3200 and 6400 MB/s.
    state.counters["of_memcpy"] = copySeconds / conversionSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(source.size()) * state.iterations());
}

} // namespace xwdbench
