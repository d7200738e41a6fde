// fltLoad on any bytes, with a host that holds the filter to its promises:
// rows in order with the right flags, each row as long as fltInfo said, the
// palette installed before the first row and never changed, nothing else of
// the bitmap touched, the file closed, no palette made and dropped, a
// documented status, and no allocation beyond what the input's rows need.
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "served_file.h"

#include "host_api.h"
#include "xwd_kernel.h"

#include <cstring>

namespace xwdfuzz {

namespace {

constexpr uint32_t kCallbackWord = 0x5EED5EEDu;
constexpr uint8_t kHostPattern = 0x5A;
constexpr PaletteHandle kNoPaletteYet = 0xA5A5A5A5u;
// A real host stops a load it has no room for; rows of zero bytes (X10
// files of no planes) could otherwise be announced by the billion.
constexpr uint32_t kMostRowsTaken = 1u << 16;
constexpr int32_t kHostStops = 0;
// Inputs below this size must never make the filter ask for more memory
// than the allocator grants: their rows are tiny.
constexpr size_t kSmallInput = 1u << 20;

struct Host {
    FileInfo info{};
    bool described = false;
    uint64_t rowBytes = 0;
    BitmapHandle* bitmap = nullptr;
    uint32_t rowsSeen = 0;
    PaletteHandle paletteAtFirstRow = 0;
    uint32_t checksum = 0;
};

bool isDocumentedLoadStatus(int32_t status) {
    return status == FLT_OK || status == FLT_ERR_READ || status == FLT_ERR_FORMAT ||
           status == FLT_ERR_MEMORY || status == kHostStops;
}

uint32_t expectedFlags(uint32_t index, uint32_t height) {
    uint32_t flags = ROW_FLAGS_BASE;
    if (index == 0) {
        flags |= ROW_FIRST;
    }
    if (index + 1 == height) {
        flags |= ROW_LAST;
    }
    return flags;
}

int32_t takeRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    Host* host = static_cast<Host*>(userData);
    fuzzCheck(host->described, "rows come only from files fltInfo describes");
    fuzzCheck(bitmap == host->bitmap && callbackWord == kCallbackWord, "pass-through values");
    fuzzCheck(row != nullptr && rowCount == 1, "one row at a time");
    fuzzCheck(static_cast<uint32_t>(rowIndex) == host->rowsSeen, "rows in order, top first");
    const uint32_t height = static_cast<uint32_t>(host->info.height);
    fuzzCheck(flags == expectedFlags(host->rowsSeen, height), "row flags");
    if (rowIndex == 0) {
        fuzzCheck(bitmap->palette != kNoPaletteYet, "palette installed before the first row");
        host->paletteAtFirstRow = bitmap->palette;
    }
    fuzzCheck(bitmap->palette == host->paletteAtFirstRow, "palette unchanged while rows arrive");
    // The host reads the whole row it was promised; a short buffer is an
    // out-of-bounds read here.
    for (uint64_t i = 0; i < host->rowBytes; ++i) {
        host->checksum = host->checksum * 31 + row[i];
    }
    ++host->rowsSeen;
    return host->rowsSeen == kMostRowsTaken ? kHostStops : FLT_OK;
}

void describe(Host* host, const char* name) {
    const FileHandle file = hostOpen(name, HOST_MODE_READ, HOST_PERMISSION_READ);
    fuzzCheck(file >= 0, "served file opens");
    FileInfoRequest request{};
    request.file = file;
    request.info = &host->info;
    host->described = fltInfo(&request) == FLT_OK;
    hostClose(file);
    if (host->described) {
        const uint64_t width = static_cast<uint32_t>(host->info.width);
        const uint64_t bits = static_cast<uint32_t>(host->info.bitsPerPixel);
        host->rowBytes = (width * bits + 31) / 32 * 4;
    }
}

bool onlyPaletteChanged(const BitmapHandle& bitmap) {
    BitmapHandle expected;
    std::memset(&expected, kHostPattern, sizeof expected);
    expected.palette = bitmap.palette;
    return std::memcmp(&expected, &bitmap, sizeof bitmap) == 0;
}

void checkOutcome(const Host& host, const BitmapHandle& bitmap, int32_t status, size_t size) {
    fuzzCheck(isDocumentedLoadStatus(status), "fltLoad status is a documented one");
    fuzzCheck(kernelOpenFileCount() == 0, "fltLoad closes its file");
    fuzzCheck(onlyPaletteChanged(bitmap), "the load writes only the bitmap's palette");
    fuzzCheck(status != FLT_ERR_MEMORY || size >= kSmallInput,
              "a small file never needs more than the allocator grants");
    if (status == FLT_OK) {
        fuzzCheck(host.described, "a file that loads is one fltInfo describes");
        fuzzCheck(host.rowsSeen == static_cast<uint32_t>(host.info.height), "every row delivered");
    }
    if (status == kHostStops) {
        fuzzCheck(host.rowsSeen == kMostRowsTaken, "only the host stops a load with 0");
    }
    if (host.rowsSeen > 0) {
        fuzzCheck(bitmap.palette == host.paletteAtFirstRow, "palette kept after the last row");
    }
}

} // namespace

int fuzzLoad(const uint8_t* data, size_t size) {
    const char* name = serveBytes(data, size);
    fuzzCheck(name != nullptr, "input served as a file");
    Host host;
    describe(&host, name);

    BitmapHandle bitmap;
    std::memset(&bitmap, kHostPattern, sizeof bitmap);
    bitmap.palette = kNoPaletteYet;
    host.bitmap = &bitmap;
    LoadRequest request{};
    request.fileName = name;
    request.bitmap = &bitmap;
    request.rowCallback = takeRow;
    request.callbackWord = kCallbackWord;
    request.userData = &host;
    const int32_t status = fltLoad(&request);

    checkOutcome(host, bitmap, status, size);
    if (bitmap.palette != kNoPaletteYet && bitmap.palette != 0) {
        fuzzCheck(kernelPaletteEntries(bitmap.palette, nullptr, nullptr) == 1,
                  "the installed palette is a live one");
        kernelReleasePalette(bitmap.palette);
    }
    fuzzCheck(kernelPaletteCount() == 0, "every palette the filter made is in the bitmap");
    return 0;
}

} // namespace xwdfuzz
