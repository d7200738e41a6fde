// save_host.h: the host side of fltSave over a bitmap in memory.
//
// The smallest host that fltSave can run against: the bitmap already holds
// its pixels at the depth the file will have, so prepare only hands out the
// descriptor, a row buffer and a grey palette, get-row copies one bitmap
// row into the buffer, and release takes the buffer back. What a save
// costs on top of that is the filter's work and the file writes.
#ifndef XWD_BENCH_SAVE_HOST_H
#define XWD_BENCH_SAVE_HOST_H

#include "host_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xwdbench {

struct SaveHost {
    BitmapHandle bitmap{}; // its first host bytes point back at this record
    ImageDescriptor descriptor{};
    PaletteBlock palette{};
    uint32_t width = 0;
    uint64_t rowBytes = 0;          // bytes of one prepared row
    std::vector<uint8_t> pixels;    // height * rowBytes
    std::vector<uint8_t> rowBuffer; // alive from prepare to release
};

// A bitmap of `width` x `height` pixels of `bitsPerPixel` (1, 4, 8 or 32)
// bits, filled with pseudo-random pixels. The host must stay where it is
// while fltSave runs, since the bitmap refers to it.
void prepareSaveHost(SaveHost* host, uint32_t width, uint32_t height, int32_t bitsPerPixel);

// One fltSave of the bitmap into `path` as `format` (FMT_XWD_X11 or
// FMT_XWD_X10). Returns fltSave's status.
int32_t saveFromHost(SaveHost* host, const std::string& path, int32_t format);

} // namespace xwdbench

#endif // XWD_BENCH_SAVE_HOST_H
