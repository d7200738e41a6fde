// colour_map.h: reading a file's colour map and choosing the host palette.
//
// Pixel values reach the host unchanged; the palette built here is what
// they index. A file without a colour map gets a standard palette chosen
// from its visual class (X11) or display type (X10).
#ifndef XWD_FILTER_COLOUR_MAP_H
#define XWD_FILTER_COLOUR_MAP_H

#include "../boundary/host_api.h"
#include "../format/xwd_format.h"

// What an X11 file's colour map is to the load. Every rule about whether a
// map is read, bounded and turned into a palette follows from this.
typedef enum ColourMapUse {
    COLOUR_MAP_PALETTE, // pixel values index it: at most 256 entries, read, the host palette
    COLOUR_MAP_SKIPPED, // pixels are colours from the masks: any length, never read
    COLOUR_MAP_CHANNELS // DirectColor: each channel's bits index it, any length, read by
                        // the row readers (direct_colour_map.h)
} ColourMapUse;

ColourMapUse colourMapUseX11(const XwdHeaderX11* header);

// Reads the colour map that starts at header_size into `entries` (room for
// the header's count of entries of `entrySize` bytes) and converts each
// entry to host order. entrySize 12 reads an X11 map, 8 an X10 one; any
// other size reads nothing and returns FLT_OK.
int32_t readColourMap(void* entries, const void* header, FileHandle file, uint32_t entrySize);

// Choose the palette; `palette` is 0 on entry and receives the host's handle
// (possibly 0, meaning none). `entries` is NULL when the file has no map.
// Return FLT_OK, or FLT_ERR_FORMAT when the host refuses a palette.
int32_t buildPaletteX11(const XwdHeaderX11* header, const XwdColourX11* entries,
                        PaletteHandle* palette);
int32_t buildPaletteX10(const XwdHeaderX10* header, const XwdColourX10* entries,
                        PaletteHandle* palette);

#endif // XWD_FILTER_COLOUR_MAP_H
