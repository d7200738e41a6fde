// fltInfo: describes an XWD file that the host has opened.
//
// Only the probe decides; the full header checks wait for fltLoad. Every
// failure comes before the first field of FileInfo is written.
#include "host_api.h"
#include "probe.h"

#include "../decode/host_row.h"
#include "../format/xwd_format.h"

#include <string.h>

namespace {

uint32_t clampImageSize(uint64_t size) {
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

void fillCommonFields(FileInfo* info, int32_t format, uint32_t width, uint32_t height,
                      uint32_t bitsPerPixel, uint64_t imageSize) {
    info->format = format;
    info->width = static_cast<int32_t>(width);
    info->height = static_cast<int32_t>(height);
    info->bitsPerPixel = static_cast<int32_t>(bitsPerPixel);
    // Sizes beyond 32 bits cannot be told in this field; the host sees the
    // largest value it can hold rather than a wrapped one.
    info->imageSize = clampImageSize(imageSize);
    memcpy(info->compression, "None", 5); // the 15 bytes after it stay the host's
    info->firstFixedWord = 0;
    info->secondFixedWord = 1;
}

int32_t fillInfoX11(FileHandle file, FileInfo* info) {
    XwdHeaderX11 header;
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    if (hostRead(file, &header, XWD_X11_HEADER_SIZE) != static_cast<int32_t>(XWD_X11_HEADER_SIZE)) {
        return FLT_ERR_READ;
    }
    const int32_t status = swapHeaderX11(&header);
    if (status != FLT_OK) {
        return status;
    }
    // The size of the rows fltLoad really delivers, which is what a host
    // allocates for.
    const uint32_t bits = hostBitsPerPixelX11(&header);
    const uint64_t rowLength = paddedRowLength(header.pixmap_width, bits);
    fillCommonFields(info, FMT_XWD_X11, header.pixmap_width, header.pixmap_height, bits,
                     saturatingProduct(rowLength, header.pixmap_height));
    return FLT_OK;
}

int32_t fillInfoX10(FileHandle file, FileInfo* info) {
    XwdHeaderX10 header;
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    if (hostRead(file, &header, XWD_X10_HEADER_SIZE) != static_cast<int32_t>(XWD_X10_HEADER_SIZE)) {
        return FLT_ERR_READ;
    }
    const int32_t status = swapHeaderX10(&header);
    if (status != FLT_OK) {
        return status;
    }
    const uint32_t width = static_cast<uint32_t>(header.pixmap_width);
    const uint32_t height = static_cast<uint32_t>(header.pixmap_height);
    const uint32_t planes = static_cast<uint32_t>(header.display_planes);
    const uint64_t rowLength = paddedRowLength(width, planes);
    fillCommonFields(info, FMT_XWD_X10, width, height, planes,
                     saturatingProduct(rowLength, height));
    return FLT_OK;
}

} // namespace

extern "C" FLT_EXPORT int32_t fltInfo(FileInfoRequest* request) {
    if (request == nullptr || request->info == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    const int32_t generation = probeHeader(request->file);
    if (generation == FMT_XWD_X11) {
        return fillInfoX11(request->file, request->info);
    }
    if (generation == FMT_XWD_X10) {
        return fillInfoX10(request->file, request->info);
    }
    return generation;
}
