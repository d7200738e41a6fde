// host_row.h: the shape of the rows the filter hands to the host.
//
// A host row holds packed pixel values of the image depth when that is 8
// bits or less (leftmost pixel in the most significant bits), otherwise 4
// bytes a pixel (blue, green, red, 0), padded to a multiple of 32 bits.
#ifndef XWD_FILTER_HOST_ROW_H
#define XWD_FILTER_HOST_ROW_H

#include "../format/xwd_format.h"

#include <stdint.h>

// Bits per pixel of the host rows of an X11 file.
inline uint32_t hostBitsPerPixelX11(const XwdHeaderX11* header) {
    return header->pixmap_depth <= 8 ? header->pixmap_depth : 32;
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
