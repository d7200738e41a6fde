#include "colour_map.h"

#include <string.h>

namespace {

// The host palette entry: blue, green, red, 0, each the high byte of the
// file's 16-bit intensity (the low byte is dropped, not rounded).
void setPaletteEntry(uint8_t* entry, uint16_t red, uint16_t green, uint16_t blue) {
    entry[0] = static_cast<uint8_t>(blue >> 8);
    entry[1] = static_cast<uint8_t>(green >> 8);
    entry[2] = static_cast<uint8_t>(red >> 8);
    entry[3] = 0;
}

// Standard palettes for files without a colour map, by visual class or
// display type: grey classes, colour-indexed classes, then the direct ones.
enum StandardPalette { PALETTE_GREY, PALETTE_COLOUR, PALETTE_NONE };

StandardPalette standardPaletteFor(uint32_t visualClass) {
    if (visualClass == XWD_STATIC_GRAY || visualClass == XWD_GRAY_SCALE) {
        return PALETTE_GREY;
    }
    if (visualClass == XWD_STATIC_COLOR || visualClass == XWD_PSEUDO_COLOR) {
        return PALETTE_COLOUR;
    }
    return PALETTE_NONE;
}

int32_t storePalette(PaletteHandle handle, PaletteHandle* palette) {
    if (handle == 0) {
        return FLT_ERR_FORMAT;
    }
    *palette = handle;
    return FLT_OK;
}

// The palette size an X11 colour map fills, fixed by the depth.
int32_t paletteSizeForDepth(uint32_t depth) {
    switch (depth) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

} // namespace

int32_t readColourMap(void* entries, const void* header, FileHandle file, uint32_t entrySize) {
    uint32_t headerSize;
    uint32_t count;
    int32_t (*swapColour)(void*);
    if (entrySize == XWD_X11_COLOUR_SIZE) {
        const XwdHeaderX11* x11 = static_cast<const XwdHeaderX11*>(header);
        headerSize = x11->header_size;
        count = x11->ncolors;
        swapColour = swapColourX11;
    } else if (entrySize == XWD_X10_COLOUR_SIZE) {
        const XwdHeaderX10* x10 = static_cast<const XwdHeaderX10*>(header);
        headerSize = x10->header_size;
        count = x10->window_ncolors > 0 ? static_cast<uint32_t>(x10->window_ncolors) : 0;
        swapColour = swapColourX10;
    } else {
        return FLT_OK;
    }
    hostSeek(file, headerSize, HOST_SEEK_FROM_START);
    uint8_t* slot = static_cast<uint8_t*>(entries);
    for (uint32_t i = 0; i < count; ++i, slot += entrySize) {
        if (hostRead(file, slot, static_cast<int32_t>(entrySize)) !=
            static_cast<int32_t>(entrySize)) {
            return FLT_ERR_READ;
        }
        const int32_t status = swapColour(slot);
        if (status != FLT_OK) {
            return status;
        }
    }
    return FLT_OK;
}

int32_t buildPaletteX11(const XwdHeaderX11* header, const XwdColourX11* entries,
                        PaletteHandle* palette) {
    if (header->pixmap_format == XWD_XY_BITMAP) {
        return storePalette(hostGreyPalette(1), palette);
    }
    // Deeper pixels reach the host as 32-bit colours, so a colour map (as
    // every true-colour screenshot carries) is no palette for them.
    if (header->pixmap_depth > 8) {
        return FLT_OK;
    }
    if (entries != nullptr && header->ncolors > 0) {
        uint8_t paletteEntries[XWD_MAX_COLOURS * 4];
        memset(paletteEntries, 0, sizeof paletteEntries);
        const int32_t size = paletteSizeForDepth(header->pixmap_depth);
        const uint32_t filled = header->ncolors < static_cast<uint32_t>(size)
                                    ? header->ncolors
                                    : static_cast<uint32_t>(size);
        for (uint32_t i = 0; i < filled; ++i) {
            setPaletteEntry(paletteEntries + size_t{4} * i, entries[i].red, entries[i].green,
                            entries[i].blue);
        }
        return storePalette(hostPaletteFromEntries(paletteEntries, size), palette);
    }
    // Host rows carry pixmap_depth bits, so the standard palette is the
    // one of that depth.
    const int32_t depth = static_cast<int32_t>(header->pixmap_depth);
    switch (standardPaletteFor(header->visual_class)) {
    case PALETTE_GREY:
        return storePalette(hostGreyPalette(depth), palette);
    case PALETTE_COLOUR:
        return storePalette(hostColourPalette(depth), palette);
    case PALETTE_NONE:
        break;
    }
    return FLT_OK;
}

int32_t buildPaletteX10(const XwdHeaderX10* header, const XwdColourX10* entries,
                        PaletteHandle* palette) {
    if (entries != nullptr && header->window_ncolors > 0) {
        uint8_t paletteEntries[XWD_MAX_COLOURS * 4];
        memset(paletteEntries, 0, sizeof paletteEntries);
        const int32_t count = header->window_ncolors;
        for (int32_t i = 0; i < count; ++i) {
            setPaletteEntry(paletteEntries + size_t{4} * i, entries[i].red, entries[i].green,
                            entries[i].blue);
        }
        return storePalette(hostPaletteFromEntries(paletteEntries, count), palette);
    }
    switch (standardPaletteFor(header->display_type)) {
    case PALETTE_GREY:
        return storePalette(hostGreyPalette(header->display_planes), palette);
    case PALETTE_COLOUR:
        return storePalette(hostColourPalette(header->display_planes), palette);
    case PALETTE_NONE:
        break;
    }
    return FLT_ERR_FORMAT;
}
