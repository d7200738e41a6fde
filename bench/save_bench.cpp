// fltSave of in-memory bitmaps into files on disk, beside memcpy.
#include "bench_files.h"
#include "bench_images.h"
#include "beside_memcpy.h"
#include "save_host.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace xwdbench {

namespace {

struct SaveCase {
    const char* name; // matches the load case of the same layout
    int32_t bitsPerPixel;
    int32_t format;
};

constexpr SaveCase kSaveCases[] = {
    {"x11_z32_lsb", 32, FMT_XWD_X11},
    {"x11_z8", 8, FMT_XWD_X11},
    {"x11_z1", 1, FMT_XWD_X11},
    {"x10_z8", 8, FMT_XWD_X10},
};

std::vector<uint8_t> readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void saveCase(benchmark::State& state, SaveCase entry) {
    SaveHost host;
    prepareSaveHost(&host, kImageSide, kImageSide, entry.bitsPerPixel);
    const std::string path = benchOutputPath(std::string("saved-") + entry.name + ".xwd");
    // One save before timing makes the file that the memcpy beside it copies.
    const int32_t status = saveFromHost(&host, path, entry.format);
    if (status != FLT_OK) {
        state.SkipWithError(("fltSave status " + std::to_string(status)).c_str());
        return;
    }
    const std::vector<uint8_t> written = readBack(path);
    // Each save makes a new file: truncating the last one would have the
    // file system write it to disk first.
    runBesideMemcpy(
        state, written, [&host, &path, &entry] { return saveFromHost(&host, path, entry.format); },
        [&path] { std::remove(path.c_str()); });
}

[[maybe_unused]] const bool registered = [] {
    for (const SaveCase& entry : kSaveCases) {
        benchmark::RegisterBenchmark((std::string("save/") + entry.name).c_str(), saveCase, entry)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

} // namespace xwdbench
