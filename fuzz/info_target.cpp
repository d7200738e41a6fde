// fltInfo on any bytes: only the listed fields may change, and only on
// success; the host's file stays open and untouched otherwise.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "host_api.h"
#include "xwd_kernel.h"

#include <cstring>

namespace xwdfuzz {

namespace {

// Fills a FileInfo with one known byte, runs fltInfo on a memory file holding the input, and lets
// the returned status decide which bytes may differ from that fill.
constexpr uint8_t kHostPattern = 0xA5;

bool isDocumentedInfoStatus(int32_t status) {
    return status == FLT_OK || status == FLT_ERR_READ || status == FLT_ERR_FORMAT ||
           status == FLT_ERR_MEMORY;
}

bool allBytesAre(const uint8_t* bytes, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != value) {
            return false;
        }
    }
    return true;
}

// Runs only after FLT_OK; width, height and bitsPerPixel depend on the input and are not judged
// here.
void checkFilledRecord(const FileInfo& info) {
    fuzzCheck(info.format == FMT_XWD_X11 || info.format == FMT_XWD_X10, "format identifier");
    fuzzCheck(allBytesAre(info.hostBytes4, sizeof info.hostBytes4, kHostPattern) &&
                  allBytesAre(info.hostBytes32, sizeof info.hostBytes32, kHostPattern),
              "host bytes of FileInfo untouched");
    // Five bytes take in the terminating zero, so "None" followed directly by a leftover 0xA5
    // fails.
    fuzzCheck(std::memcmp(info.compression, "None", 5) == 0, "compression is None");
    fuzzCheck(allBytesAre(reinterpret_cast<const uint8_t*>(info.compression) + 5,
                          sizeof info.compression - 5, kHostPattern),
              "the compression field's last 15 bytes untouched");
    fuzzCheck(info.firstFixedWord == 0 && info.secondFixedWord == 1, "fixed words");
}

} // namespace

int fuzzInfo(const uint8_t* data, size_t size) {
    const FileHandle file = kernelOpenMemory(data, size);
    fuzzCheck(file >= 0, "memory file opens");
    FileInfo info;
    // Set with memset so that padding bytes hold the pattern too, since the failure branch
    // compares the whole record.
    std::memset(&info, kHostPattern, sizeof info);
    FileInfoRequest request{};
    request.file = file;
    request.info = &info;
    const int32_t status = fltInfo(&request);
    fuzzCheck(isDocumentedInfoStatus(status), "fltInfo status is a documented one");
    if (status == FLT_OK) {
        checkFilledRecord(info);
    } else {
        fuzzCheck(allBytesAre(reinterpret_cast<const uint8_t*>(&info), sizeof info, kHostPattern),
                  "a failed fltInfo leaves the record untouched");
    }
    // Must come before hostClose: the one open file is the one opened above, so 0 would mean
    // fltInfo closed it and 2 that it left another open.
    fuzzCheck(kernelOpenFileCount() == 1, "fltInfo neither opens nor closes files");
    hostClose(file);
    return 0;
}

} // namespace xwdfuzz
