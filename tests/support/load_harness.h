// load_harness.h: running fltInfo and fltLoad on test files the way a host
// would, and recording everything the filter handed back.
#ifndef XWD_TESTS_LOAD_HARNESS_H
#define XWD_TESTS_LOAD_HARNESS_H

#include "host_api.h"
#include "xwd_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xwdtest {

struct DeliveredRow {
    Bytes bytes; // the host row, as long as fltInfo says a row is
    uint32_t flags = 0;
    int32_t index = 0;
    int32_t count = 0;
    uint32_t callbackWord = 0;
    void* userData = nullptr;
    BitmapHandle* bitmap = nullptr;
};

struct LoadOutcome {
    int32_t infoStatus = 0;
    FileInfo info{};
    int32_t status = 0;
    PaletteHandle palette = 0;
    std::vector<uint8_t> paletteEntries; // 4 bytes an entry: B, G, R, 0
    std::vector<DeliveredRow> rows;
};

struct LoadOptions {
    int32_t refuseAtRow = -1; // the row whose callback returns `refusal`
    int32_t refusal = 0;
    uint64_t rowBytes = 0; // bytes of each row to record; 0: as fltInfo says
};

// Writes `bytes` to a fresh file in this process's temporary folder.
std::string writeTempFile(const Bytes& bytes, const std::string& name = "test.xwd");
Bytes readWholeFile(const std::string& path);

LoadOutcome loadPath(const std::string& path, const LoadOptions& options = {});
LoadOutcome loadBytes(const Bytes& bytes, const LoadOptions& options = {});

// fltInfo on a file's bytes, with `info` as the record to fill.
int32_t infoOf(const Bytes& bytes, FileInfo* info);
// fltInfo on the file at `path`, opened as a host opens it; 0 when it
// cannot be opened.
int32_t infoOfPath(const std::string& path, FileInfo* info);

// A palette's entries (4 bytes each) and its count; releases nothing.
std::vector<uint8_t> paletteEntriesOf(PaletteHandle palette);

// Bytes of a host row of `width` pixels of `bits` each, padded to 32 bits.
uint64_t hostRowBytes(uint64_t width, uint64_t bits);

} // namespace xwdtest

#endif // XWD_TESTS_LOAD_HARNESS_H
