#include "colour_map.h"

#include "direct_colour_map.h"
#include "host_row.h"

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

// Entries of the host palette for rows of `hostBits` bits.
uint32_t paletteSizeFor(uint32_t hostBits) {
    return hostBits <= 8 ? 1u << hostBits : 0;
}

// A grey ramp of 2^depth levels, v * 255 / (2^depth - 1), for a depth that
// the host's own ramps (one per row depth) do not match.
void fillGreyRamp(uint8_t* entries, uint32_t depth) {
    const uint32_t top = (1u << depth) - 1;
    for (uint32_t v = 0; v <= top; ++v) {
        const uint16_t grey = static_cast<uint16_t>((v * 255 / top) << 8);
        setPaletteEntry(entries + size_t{4} * v, grey, grey, grey);
    }
}

// Level `v` of a channel of `bits` bits, scaled to 8 bits and rounded; a
// channel of no bits is dark.
uint16_t channelLevel(uint32_t v, uint32_t bits) {
    if (bits == 0) {
        return 0;
    }
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint16_t>(((v * 255 + top / 2) / top) << 8);
}

// The colour palette of a depth the host has none for: the value's bits
// split into red (high), green and blue (low), red and green taking the
// odd bits, as 3-3-2 does for 8 bits.
void fillColourCube(uint8_t* entries, uint32_t depth) {
    const uint32_t blueBits = depth / 3;
    const uint32_t greenBits = (depth - blueBits) / 2;
    const uint32_t redBits = depth - blueBits - greenBits;
    for (uint32_t v = 0; v < (1u << depth); ++v) {
        const uint32_t blue = v & ((1u << blueBits) - 1);
        const uint32_t green = (v >> blueBits) & ((1u << greenBits) - 1);
        const uint32_t red = v >> (blueBits + greenBits);
        setPaletteEntry(entries + size_t{4} * v, channelLevel(red, redBits),
                        channelLevel(green, greenBits), channelLevel(blue, blueBits));
    }
}

// The filter's own ramp or colour palette of `depth` (1 to 8) bits, in a
// host palette of `size` entries, for a depth the host has none for.
int32_t ownStandardPalette(StandardPalette kind, uint32_t depth, uint32_t size,
                           PaletteHandle* palette) {
    uint8_t entries[XWD_MAX_COLOURS * 4];
    memset(entries, 0, sizeof entries);
    if (kind == PALETTE_COLOUR) {
        fillColourCube(entries, depth);
    } else {
        fillGreyRamp(entries, depth);
    }
    return storePalette(hostPaletteFromEntries(entries, static_cast<int32_t>(size)), palette);
}

// The palette of an X11 file without a colour map. Depths whose rows the
// host takes as they are (1, 4, 8) get the host's own palettes, or none for
// a class that has no standard one; depths carried in wider rows get the
// ramp or colour palette of their own depth.
int32_t standardPaletteX11(uint32_t depth, uint32_t hostBits, uint32_t visualClass,
                           PaletteHandle* palette) {
    const StandardPalette kind = standardPaletteFor(visualClass);
    if (depth == hostBits) {
        const int32_t bits = static_cast<int32_t>(depth);
        switch (kind) {
        case PALETTE_GREY:
            return storePalette(hostGreyPalette(bits), palette);
        case PALETTE_COLOUR:
            return storePalette(hostColourPalette(bits), palette);
        case PALETTE_NONE:
            break;
        }
        return FLT_OK;
    }
    return ownStandardPalette(kind, depth, paletteSizeFor(hostBits), palette);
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

ColourMapUse colourMapUseX11(const XwdHeaderX11* header) {
    if (usesDirectColourMap(header)) {
        return COLOUR_MAP_CHANNELS;
    }
    // Colours from masks take nothing from the map (a depth-30 screen dump
    // carries 1024 entries of it), and images deeper than a palette have no
    // other use for it.
    if (pixelsFromMasksX11(header) || header->pixmap_depth > 8) {
        return COLOUR_MAP_SKIPPED;
    }
    return COLOUR_MAP_PALETTE;
}

int32_t buildPaletteX11(const XwdHeaderX11* header, const XwdColourX11* entries,
                        PaletteHandle* palette) {
    if (header->pixmap_format == XWD_XY_BITMAP) {
        return storePalette(hostGreyPalette(1), palette);
    }
    if (colourMapUseX11(header) != COLOUR_MAP_PALETTE) {
        return FLT_OK; // the host receives colours, not indexes
    }
    const uint32_t hostBits = hostBitsPerPixelX11(header);
    if (entries != nullptr && header->ncolors > 0) {
        uint8_t paletteEntries[XWD_MAX_COLOURS * 4];
        memset(paletteEntries, 0, sizeof paletteEntries);
        const uint32_t size = paletteSizeFor(hostBits);
        const uint32_t filled = header->ncolors < size ? header->ncolors : size;
        for (uint32_t i = 0; i < filled; ++i) {
            setPaletteEntry(paletteEntries + size_t{4} * i, entries[i].red, entries[i].green,
                            entries[i].blue);
        }
        return storePalette(hostPaletteFromEntries(paletteEntries, static_cast<int32_t>(size)),
                            palette);
    }
    return standardPaletteX11(header->pixmap_depth, hostBits, header->visual_class, palette);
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
    const StandardPalette kind = standardPaletteFor(header->display_type);
    const int32_t depth = header->display_planes;
    // X10 rows keep their plane count: depths the host has no palette of
    // (2, 3, 5, 6, 7) get the filter's own, of the same depth.
    if (kind != PALETTE_NONE && depth > 1 && depth < 8 && depth != 4) {
        const uint32_t bits = static_cast<uint32_t>(depth);
        return ownStandardPalette(kind, bits, 1u << bits, palette);
    }
    switch (kind) {
    case PALETTE_GREY:
        return storePalette(hostGreyPalette(depth), palette);
    case PALETTE_COLOUR:
        return storePalette(hostColourPalette(depth), palette);
    case PALETTE_NONE:
        break;
    }
    return FLT_ERR_FORMAT;
}
