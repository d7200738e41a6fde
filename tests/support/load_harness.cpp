/*
 * Runs the filter over files as a host does and collects the results. loadBytes puts its bytes in
 * a temporary file for loadPath, which asks fltInfo first, uses the answer to size the rows, and
 * then calls fltLoad with recordRow as the callback. recordRow reaches its Recorder through
 * userData and appends to the outcome's rows.
 */
#include "load_harness.h"

#include "temp_folder.h"
#include "xwd_kernel.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace xwdtest {

namespace {

std::string tempFolder() {
    // One folder serves the whole process. It goes, with any files left in it, when statics are
    // destroyed at normal exit.
    static const TempFolder folder("xwdtest");
    return folder.path().empty() ? std::string("/tmp") : folder.path();
}

struct Recorder {
    LoadOptions options;
    uint64_t rowBytes = 0;
    std::vector<DeliveredRow>* rows = nullptr;
};

int32_t recordRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                  int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    Recorder* recorder = static_cast<Recorder*>(userData);
    DeliveredRow delivered;
    // The callback is not told a row's length, so rowBytes decides how much is copied; it must not
    // exceed what the filter's row holds.
    delivered.bytes.assign(row, row + recorder->rowBytes);
    delivered.flags = flags;
    delivered.index = rowIndex;
    delivered.count = rowCount;
    delivered.callbackWord = callbackWord;
    // loadPath's recorder and bitmap are locals, so pointers to them kept in a row must not be
    // followed once it has returned.
    delivered.userData = userData;
    delivered.bitmap = bitmap;
    recorder->rows->push_back(std::move(delivered));
    // The row is already recorded, so a refused row is in the outcome too.
    if (rowIndex == recorder->options.refuseAtRow) {
        return recorder->options.refusal;
    }
    return FLT_OK;
}

// fltInfo on an open file, which it then closes.
int32_t infoOfOpenFile(FileHandle file, FileInfo* info) {
    FileInfoRequest request{};
    request.file = file;
    request.info = info;
    const int32_t status = fltInfo(&request);
    // Closed whatever the status, since the test runner fails a test that leaves a file open.
    hostClose(file);
    return status;
}

} // namespace

uint64_t hostRowBytes(uint64_t width, uint64_t bits) {
    // Rounds up to whole 32-bit words: 13 pixels of 4 bits are 52 bits, (52 + 31) / 32 is 2 words,
    // so 8 bytes.
    return (width * bits + 31) / 32 * 4;
}

std::string writeTempFile(const Bytes& bytes, const std::string& name) {
    // The counter keeps names apart when the same name is passed again, also from several threads:
    // 0-test.xwd, then 1-test.xwd.
    static std::atomic<unsigned> counter{0};
    std::string path = tempFolder() + "/" + std::to_string(counter++) + "-" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t infoOf(const Bytes& bytes, FileInfo* info) {
    return infoOfOpenFile(kernelOpenMemory(bytes.data(), bytes.size()), info);
}

int32_t infoOfPath(const std::string& path, FileInfo* info) {
    const FileHandle file = hostOpen(path.c_str(), HOST_MODE_READ, HOST_PERMISSION_READ);
    return file < 0 ? 0 : infoOfOpenFile(file, info);
}

std::vector<uint8_t> paletteEntriesOf(PaletteHandle palette) {
    // The count is known only after the call, so there is room for the largest palette first and
    // the vector is cut afterwards.
    std::vector<uint8_t> entries(size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4);
    int32_t count = 0;
    if (kernelPaletteEntries(palette, entries.data(), &count) == 0) {
        return {};
    }
    entries.resize(static_cast<size_t>(count) * 4);
    return entries;
}

LoadOutcome loadPath(const std::string& path, const LoadOptions& options) {
    LoadOutcome outcome;
    outcome.infoStatus = infoOfPath(path, &outcome.info);
    Recorder recorder;
    recorder.options = options;
    recorder.rows = &outcome.rows;
    recorder.rowBytes = options.rowBytes;
    // A row size given in the options wins. If there is none and fltInfo failed, rowBytes stays 0
    // and rows are recorded without bytes.
    if (recorder.rowBytes == 0 && outcome.infoStatus == FLT_OK) {
        recorder.rowBytes = hostRowBytes(static_cast<uint32_t>(outcome.info.width),
                                         static_cast<uint32_t>(outcome.info.bitsPerPixel));
    }
    BitmapHandle bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = recordRow;
    request.callbackWord = 0xC0FFEEu;
    request.userData = &recorder;
    // Called even when fltInfo failed, so the outcome holds both statuses.
    outcome.status = fltLoad(&request);
    outcome.palette = bitmap.palette;
    if (bitmap.palette != 0) {
        // The entries must be copied before the release. Afterwards outcome.palette only tells
        // that a palette was made; the handle is no longer usable.
        outcome.paletteEntries = paletteEntriesOf(bitmap.palette);
        kernelReleasePalette(bitmap.palette);
    }
    return outcome;
}

LoadOutcome loadBytes(const Bytes& bytes, const LoadOptions& options) {
    const std::string path = writeTempFile(bytes);
    LoadOutcome outcome = loadPath(path, options);
    std::remove(path.c_str());
    return outcome;
}

} // namespace xwdtest
