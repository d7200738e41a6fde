// What the operating system alone costs for the file work of the 32-bit
// load and save: the same rows read with one pread each into a bitmap, and
// written with one pwrite each from a row buffer, with no filter between.
// Beside fltLoad and fltSave these show how much of their time is the
// filter's and how much the system calls' and the page cache's.
#include "bench_files.h"
#include "bench_images.h"
#include "beside_memcpy.h"
#include "host_api.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace xwdbench {

namespace {

constexpr uint64_t kHeaderBytes = XWD_X11_HEADER_SIZE;
constexpr uint64_t kRowBytes = uint64_t{kImageSide} * 4;

int32_t readRows(const std::string& path, std::vector<uint8_t>& row, std::vector<uint8_t>& bitmap) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return FLT_ERR_OPEN;
    }
    int32_t status = FLT_OK;
    for (uint64_t r = 0; r < kImageSide && status == FLT_OK; ++r) {
        const off_t offset = static_cast<off_t>(kHeaderBytes + r * kRowBytes);
        if (pread(file, row.data(), kRowBytes, offset) != static_cast<ssize_t>(kRowBytes)) {
            status = FLT_ERR_READ;
        }
        std::memcpy(bitmap.data() + r * kRowBytes, row.data(), kRowBytes);
    }
    close(file);
    return status;
}

int32_t writeRows(const std::string& path, const std::vector<uint8_t>& bitmap,
                  std::vector<uint8_t>& row) {
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return FLT_ERR_CREATE;
    }
    int32_t status =
        pwrite(file, bitmap.data(), kHeaderBytes, 0) == static_cast<ssize_t>(kHeaderBytes)
            ? FLT_OK
            : FLT_ERR_WRITE;
    for (uint64_t r = 0; r < kImageSide && status == FLT_OK; ++r) {
        std::memcpy(row.data(), bitmap.data() + r * kRowBytes, kRowBytes);
        const off_t offset = static_cast<off_t>(kHeaderBytes + r * kRowBytes);
        if (pwrite(file, row.data(), kRowBytes, offset) != static_cast<ssize_t>(kRowBytes)) {
            status = FLT_ERR_WRITE;
        }
    }
    close(file);
    return status;
}

void readFloor(benchmark::State& state) {
    const BenchFile& file = benchFile(ImageKind::X11Z32Lsb);
    std::vector<uint8_t> row(kRowBytes, 0);
    std::vector<uint8_t> bitmap(kRowBytes * kImageSide, 0);
    runBesideMemcpy(state, file.bytes, [&] { return readRows(file.path, row, bitmap); });
}

void writeFloor(benchmark::State& state) {
    const BenchFile& source = benchFile(ImageKind::X11Z32Lsb);
    const std::vector<uint8_t> bitmap(source.bytes.begin() + kHeaderBytes, source.bytes.end());
    std::vector<uint8_t> row(kRowBytes, 0);
    const std::string path = benchOutputPath("floor-written.bin");
    runBesideMemcpy(
        state, source.bytes, [&] { return writeRows(path, bitmap, row); },
        [&path] { std::remove(path.c_str()); });
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("floor/read_rows", readFloor)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("floor/write_rows", writeFloor)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

} // namespace xwdbench
