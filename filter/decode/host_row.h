// host_row.h: the shape of the rows the filter hands to the host.
//
// Pixels that index a palette (X11 depths up to 8) reach the host as packed
// values of 1, 4 or 8 bits, the smallest of those that holds the depth
// (leftmost pixel in the most significant bits). Pixels that are colours
// (deeper images, and TrueColor or DirectColor images with masks) reach it
// as 4 bytes a pixel: blue, green, red, 0. Rows are padded to a multiple of
// 32 bits.
#ifndef XWD_FILTER_HOST_ROW_H
#define XWD_FILTER_HOST_ROW_H

#include "../format/xwd_format.h"

#include <stdint.h>

// The low `depth` bits (depth 1 to 32).
inline uint32_t depthMaskFor(uint32_t depth) {
    return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1u;
}

// Whether an X11 file's pixels are colours made from the masks rather than
// palette indexes: every image deeper than 8 bits, and TrueColor and
// DirectColor images of 2 to 8 bits whose masks pick bits of the pixel.
// A 1-bit image and an XYBitmap are always black and white or indexed.
inline bool pixelsFromMasksX11(const XwdHeaderX11* header) {
    const uint32_t depth = header->pixmap_depth;
    if (header->pixmap_format == XWD_XY_BITMAP || depth < 2) {
        return false;
    }
    if (depth > 8) {
        return true;
    }
    const bool direct =
        header->visual_class == XWD_TRUE_COLOR || header->visual_class == XWD_DIRECT_COLOR;
    const uint32_t masks = header->red_mask | header->green_mask | header->blue_mask;
    return direct && (masks & depthMaskFor(depth)) != 0;
}

// Bits per pixel of the host rows of an X11 file: 1, 4 or 8 for indexed
// pixels of depths 1, 2 to 4 and 5 to 8, 32 for colours.
inline uint32_t hostBitsPerPixelX11(const XwdHeaderX11* header) {
    const uint32_t depth = header->pixmap_depth;
    if (pixelsFromMasksX11(header) || depth > 8) {
        return 32;
    }
    if (depth <= 1) {
        return depth;
    }
    return depth <= 4 ? 4 : 8;
}

// Bytes of a row of `width` pixels of `bits` each, padded to 32 bits.
inline uint64_t paddedRowLength(uint64_t width, uint64_t bits) {
    return (width * bits + 31) / 32 * 4;
}

// a * b, or UINT64_MAX when the product does not fit.
inline uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) {
        return UINT64_MAX;
    }
    return a * b;
}

#endif // XWD_FILTER_HOST_ROW_H
