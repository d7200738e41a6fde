// beside_memcpy.h: timing a conversion beside a plain memcpy of its bytes.
//
// Each benchmark iteration runs the conversion once and then copies the
// same number of bytes with memcpy, timing both with one clock; only the
// conversion counts as the iteration's time. Measured side by side in the
// same process and moment, the ratio survives a noisy machine better than
// two separate runs would.
//
// Counters: "MB/s" (file bytes per second of the conversion, 10^6 bytes),
// "memcpy_MB/s" (the same bytes through memcpy) and "of_memcpy" (conversion
// throughput as a fraction of memcpy's; 1 would be as fast as memcpy).
#ifndef XWD_BENCH_BESIDE_MEMCPY_H
#define XWD_BENCH_BESIDE_MEMCPY_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace xwdbench {

// `conversion` returns FLT_OK or a failure, which ends the case with an
// error. `source` is what memcpy copies: the file's bytes. `prepare`, when
// given, runs untimed before each conversion.
void runBesideMemcpy(benchmark::State& state, const std::vector<uint8_t>& source,
                     const std::function<int32_t()>& conversion,
                     const std::function<void()>& prepare = nullptr);

} // namespace xwdbench

#endif // XWD_BENCH_BESIDE_MEMCPY_H
