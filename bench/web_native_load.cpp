// web_native_load: the native side of bench/web_decode.mjs. Loads FILE with
// fltLoad into a host bitmap, each row copied into its place as a host
// does (load_host.h), RUNS times after one untimed load, in two ways: into
// one bitmap touched before timing, and into a bitmap newly allocated for
// each load, whose memory the load touches first. Prints the two medians in
// milliseconds, on one line.
//
//   web_native_load FILE RUNS
#include "load_host.h"
#include "xwd_kernel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A bitmap newly allocated and left untouched, so that the load is the
// first to write its memory.
int32_t loadIntoFreshBitmap(const xwdbench::LoadHost& shape) {
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[shape.rowBytes * shape.height]);
    return xwdbench::loadIntoPixels(shape, pixels.get());
}

template <typename Load> double medianMs(int runs, Load load, int32_t* status) {
    std::vector<double> times;
    for (int run = 0; run < runs && *status == FLT_OK; ++run) {
        const auto start = std::chrono::steady_clock::now();
        *status = load();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: web_native_load FILE RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    xwdbench::LoadHost host;
    int32_t status = xwdbench::prepareLoadHost(&host, argv[1]);
    if (status == FLT_OK) {
        status = xwdbench::loadIntoHost(&host); // warms the page cache and the bitmap
    }
    const double reused = medianMs(
        runs, [&] { return xwdbench::loadIntoHost(&host); }, &status);
    const double fresh = medianMs(
        runs, [&] { return loadIntoFreshBitmap(host); }, &status);
    if (status != FLT_OK) {
        std::fprintf(stderr, "%s: fltLoad failed with status %d\n", argv[1], status);
        return 1;
    }
    std::printf("%.3f %.3f\n", reused, fresh);
    return 0;
}
