// fltLoad of every benchmark image from a file on disk, beside memcpy.
#include "bench_files.h"
#include "beside_memcpy.h"
#include "load_host.h"

#include <string>

namespace xwdbench {

namespace {

// The image file and the host bitmap are made before the loop starts, so composing, writing and
// fltInfo stay out of the measured time.
void loadCase(benchmark::State& state, ImageKind kind) {
    const BenchFile& file = benchFile(kind);
    LoadHost host;
    const int32_t status = prepareLoadHost(&host, file.path);
    if (status != FLT_OK) {
        state.SkipWithError(("fltInfo status " + std::to_string(status)).c_str());
        return;
    }
    runBesideMemcpy(state, file.bytes, [&host] { return loadIntoHost(&host); });
}

// Runs during static initialisation, so the cases exist before main starts the benchmarks.
// imageCases builds its list on first call, which makes it usable this early.
[[maybe_unused]] const bool registered = [] {
    for (const ImageCase& entry : imageCases()) {
        benchmark::RegisterBenchmark((std::string("load/") + entry.name).c_str(), loadCase,
                                     entry.kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

} // namespace xwdbench
