/*
 * Plays the host for a load in two steps. prepareLoadHost must succeed first, as it fixes the
 * path, row size and height; each load then lets fltLoad hand its rows to storeRow, which places
 * them by index. Both load functions share that path and differ only in the bitmap they fill.
 */
#include "load_host.h"

#include "xwd_kernel.h"

#include <cstring>

namespace xwdbench {

namespace {

struct RowTarget {
    uint8_t* pixels;
    uint64_t rowBytes;
};

int32_t storeRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                 int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)flags;
    (void)rowCount;
    (void)callbackWord;
    const auto* target = static_cast<const RowTarget*>(userData);
    // The index is widened before multiplying, so offsets past 4 GB do not overflow. The row must
    // hold at least rowBytes bytes.
    std::memcpy(target->pixels + static_cast<uint64_t>(rowIndex) * target->rowBytes, row,
                target->rowBytes);
    return FLT_OK;
}

} // namespace

int32_t prepareLoadHost(LoadHost* host, const std::string& path) {
    host->path = path;
    const FileHandle file = hostOpen(path.c_str(), HOST_MODE_READ, HOST_PERMISSION_READ);
    if (file < 0) {
        return FLT_ERR_OPEN;
    }
    FileInfo info{};
    FileInfoRequest request{};
    request.file = file;
    request.info = &info;
    const int32_t status = fltInfo(&request);
    hostClose(file);
    if (status != FLT_OK) {
        return status;
    }
    const uint64_t width = static_cast<uint32_t>(info.width);
    const uint64_t bits = static_cast<uint32_t>(info.bitsPerPixel);
    // Rounds a row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which need 8 units
    // or 32 bytes.
    host->rowBytes = (width * bits + 31) / 32 * 4;
    host->height = static_cast<uint32_t>(info.height);
    // Filled now so that no page fault lands inside a timed load.
    host->pixels.assign(host->rowBytes * host->height, 0);
    return FLT_OK;
}

int32_t loadIntoPixels(const LoadHost& shape, uint8_t* pixels) {
    RowTarget target{pixels, shape.rowBytes};
    BitmapHandle bitmap{};
    LoadRequest request{};
    request.fileName = shape.path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = storeRow;
    request.userData = &target;
    const int32_t status = fltLoad(&request);
    // Done whatever the status, because the bitmap is local and its palette would otherwise be
    // lost on return.
    kernelReleasePalette(bitmap.palette);
    return status;
}

int32_t loadIntoHost(LoadHost* host) {
    return loadIntoPixels(*host, host->pixels.data());
}

} // namespace xwdbench
