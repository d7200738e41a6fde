#include "header_check.h"

#include "colour_map.h"

#include "../format/xwd_format.h"

namespace {

// A colour map that is a palette holds at most 256 entries; any other may
// be as long as the file holds (the pixel data is looked for after it, so a
// map past the end of the file still fails the load).
bool colourCountAcceptable(const XwdHeaderX11* header) {
    return colourMapUseX11(header) != COLOUR_MAP_PALETTE || header->ncolors <= XWD_MAX_COLOURS;
}

bool acceptableX11(const XwdHeaderX11* header) {
    const uint32_t pad = header->bitmap_pad;
    return header->header_size >= XWD_X11_HEADER_SIZE && header->file_version == XWD_X11_VERSION &&
           header->bytes_per_line != 0 && header->pixmap_width != 0 && header->pixmap_height != 0 &&
           colourCountAcceptable(header) && (pad == 8 || pad == 16 || pad == 32) &&
           header->pixmap_format <= XWD_Z_PIXMAP;
}

bool acceptableX10(const XwdHeaderX10* header) {
    return header->header_size >= XWD_X10_HEADER_SIZE && header->file_version == XWD_X10_VERSION &&
           header->display_planes >= 0 && header->display_planes <= 8 &&
           header->pixmap_width >= 1 && header->pixmap_height >= 1 && header->window_ncolors >= 0 &&
           header->window_ncolors <= static_cast<int16_t>(XWD_MAX_COLOURS) &&
           header->pixmap_format <= XWD_X10_Z;
}

} // namespace

int32_t readHeader(void* header, uint32_t size, FileHandle file) {
    if (size != XWD_X11_HEADER_SIZE && size != XWD_X10_HEADER_SIZE) {
        return FLT_ERR_FORMAT;
    }
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    if (hostRead(file, header, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        return FLT_ERR_READ;
    }
    const bool isX11 = size == XWD_X11_HEADER_SIZE;
    const int32_t status = isX11 ? swapHeaderX11(header) : swapHeaderX10(header);
    if (status != FLT_OK) {
        return status;
    }
    const bool acceptable = isX11 ? acceptableX11(static_cast<const XwdHeaderX11*>(header))
                                  : acceptableX10(static_cast<const XwdHeaderX10*>(header));
    return acceptable ? FLT_OK : FLT_ERR_FORMAT;
}
