// fltLoad: decodes a whole XWD file for the host.
//
// Open, recognise, read and check the header, install the palette, stream
// the rows to the host's row callback, close. The file and every buffer
// are released on every path before the call returns; rows already handed
// over stay with the host.
#include "allocator.h"
#include "host_api.h"
#include "probe.h"

#include "../decode/colour_map.h"
#include "../decode/direct_rows.h"
#include "../decode/header_check.h"
#include "../decode/plane_rows.h"
#include "../format/xwd_format.h"

namespace {

// Reads the colour map into a fresh array (NULL in *entries when the file
// has none); the caller releases it.
int32_t loadColourMap(void** entries, const void* header, FileHandle file, uint32_t count,
                      uint32_t entrySize) {
    *entries = nullptr;
    if (count == 0) {
        return FLT_OK;
    }
    *entries = fltAllocate(uint64_t{count} * entrySize);
    if (*entries == nullptr) {
        return FLT_ERR_MEMORY;
    }
    return readColourMap(*entries, header, file, entrySize);
}

int32_t loadX11(const XwdHeaderX11* header, FileHandle file, const LoadRequest* request) {
    void* entries = nullptr;
    PaletteHandle palette = 0;
    const uint32_t count = colourMapUseX11(header) == COLOUR_MAP_PALETTE ? header->ncolors : 0;
    int32_t status = loadColourMap(&entries, header, file, count, XWD_X11_COLOUR_SIZE);
    if (status == FLT_OK) {
        status = buildPaletteX11(header, static_cast<const XwdColourX11*>(entries), &palette);
    }
    fltRelease(entries);
    if (status != FLT_OK) {
        return status;
    }
    request->bitmap->palette = palette;
    if (header->pixmap_format == XWD_XY_PIXMAP) {
        return readPlanesX11(header, file, request);
    }
    return readRowsX11(header, file, request);
}

int32_t loadX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request) {
    void* entries = nullptr;
    PaletteHandle palette = 0;
    const uint32_t count = static_cast<uint32_t>(header->window_ncolors);
    int32_t status = loadColourMap(&entries, header, file, count, XWD_X10_COLOUR_SIZE);
    if (status == FLT_OK) {
        status = buildPaletteX10(header, static_cast<const XwdColourX10*>(entries), &palette);
    }
    fltRelease(entries);
    if (status != FLT_OK) {
        return status;
    }
    request->bitmap->palette = palette;
    if (header->pixmap_format == XWD_X10_Z) {
        return readRowsX10(header, file, request);
    }
    return readPlanesX10(header, file, request);
}

int32_t loadOpenFile(FileHandle file, const LoadRequest* request) {
    const int32_t generation = probeHeader(file);
    if (generation != FMT_XWD_X11 && generation != FMT_XWD_X10) {
        return generation;
    }
    const uint32_t size = generation == FMT_XWD_X11 ? XWD_X11_HEADER_SIZE : XWD_X10_HEADER_SIZE;
    void* header = fltAllocate(size);
    if (header == nullptr) {
        return FLT_ERR_MEMORY;
    }
    int32_t status = readHeader(header, size, file);
    if (status == FLT_OK) {
        status = generation == FMT_XWD_X11
                     ? loadX11(static_cast<const XwdHeaderX11*>(header), file, request)
                     : loadX10(static_cast<const XwdHeaderX10*>(header), file, request);
    }
    fltRelease(header);
    return status;
}

} // namespace

extern "C" FLT_EXPORT int32_t fltLoad(LoadRequest* request) {
    if (request == nullptr || request->fileName == nullptr) {
        return FLT_ERR_NO_NAME;
    }
    if (request->bitmap == nullptr || request->rowCallback == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    const FileHandle file = hostOpen(request->fileName, HOST_MODE_READ, HOST_PERMISSION_READ);
    if (file < 0) {
        return FLT_ERR_OPEN;
    }
    const int32_t status = loadOpenFile(file, request);
    hostClose(file);
    return status;
}
