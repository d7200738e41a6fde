// pixel_colours.h: turning pixel values into host colours with the masks.
//
// Each channel is taken from the pixel with its mask and scaled to 8 bits
// (c * 255 / max, rounded) through a table built once per load, so the
// per-pixel work is three lookups.
#ifndef XWD_FILTER_PIXEL_COLOURS_H
#define XWD_FILTER_PIXEL_COLOURS_H

#include "host_row.h"

#include <stdint.h>

typedef struct ChannelScale {
    uint32_t mask;   // the channel's bits in a pixel value
    uint32_t shift;  // position of the mask's lowest bit
    uint32_t drop;   // low bits ignored so that tables stay at most 64 Ki entries
    uint8_t* levels; // 8-bit intensity for each (value >> drop)
} ChannelScale;

typedef struct PixelColours {
    uint32_t depthMask; // the bits of a pixel value that belong to the pixel
    ChannelScale red;
    ChannelScale green;
    ChannelScale blue;
} PixelColours;

// Builds the tables for the given masks and depth (1 to 32). Returns FLT_OK
// or FLT_ERR_MEMORY; on failure nothing stays allocated.
int32_t initPixelColours(PixelColours* colours, uint32_t depth, uint32_t redMask,
                         uint32_t greenMask, uint32_t blueMask);
void releasePixelColours(PixelColours* colours);

// Writes `count` host pixels (blue, green, red, 0) for `values` to `out`.
void coloursFromValues(const PixelColours* colours, const uint32_t* values, uint64_t count,
                       uint8_t* out);

#endif // XWD_FILTER_PIXEL_COLOURS_H
