// save_layout.h: what a written file holds for each requested depth.
//
// One table decides the header fields that depend on the depth, the size of
// the colour map and where the pixel rows start, so the header, the colour
// map and the rows of one file always agree.
#ifndef XWD_FILTER_SAVE_LAYOUT_H
#define XWD_FILTER_SAVE_LAYOUT_H

#include "../format/xwd_format.h"

#include <stdint.h>

// Bytes before the colour map of a written X11 file: the fixed header and an
// empty window name, stored as its terminating NUL. X11 viewers read
// header_size - 100 bytes of name and refuse a file that has none.
#define XWD_X11_WRITTEN_HEADER_SIZE (XWD_X11_HEADER_SIZE + 1u)

typedef struct DepthLayout {
    uint32_t x11Depth;       // pixmap_depth and bits_per_pixel
    uint32_t x11VisualClass; // visual_class
    uint32_t x11ByteOrder;   // byte_order
    uint32_t x11Colours;     // colour-map entries; 0 for true colour
    uint32_t x10DisplayType; // display_type
    int32_t x10Planes;       // display_planes
    uint32_t x10Colours;     // window_ncolors
} DepthLayout;

// Fills `layout` for a requested depth of 1, 4, 8, 16, 24 or 32 and returns
// FLT_OK; any other depth gives FLT_ERR_DEPTH and leaves `layout` alone.
int32_t depthLayout(int32_t requestedBits, DepthLayout* layout);

// True for the depths a file can be written at, which are also the depths a
// host bitmap may have when it is saved.
bool isSaveDepth(int32_t bits);

// Byte offset of the first pixel row: the header, then the colour map.
// An unsupported depth counts as no colour map (its header is refused).
int64_t pixelDataStartX11(int32_t requestedBits);
int64_t pixelDataStartX10(int32_t requestedBits);

#endif // XWD_FILTER_SAVE_LAYOUT_H
