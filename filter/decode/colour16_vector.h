// colour16_vector.h: 16-bit pixels into host pixels by arithmetic, eight
// at a time.
//
// A channel of at most 8 bits is scaled to 8 bits as c * 255 / top,
// rounded; for every such top one multiply-high and one shift after
// adding half of top give exactly that, and the plan proves it for every
// channel value before it is used. Files whose channels are wider, or for
// which no such pair exists, keep the table of every pixel value.
#ifndef XWD_FILTER_COLOUR16_VECTOR_H
#define XWD_FILTER_COLOUR16_VECTOR_H

#include <stdint.h>

typedef struct ChannelDivision {
    uint16_t shift;      // position of the channel's lowest bit
    uint16_t top;        // the channel's largest value, odd, at most 255
    uint16_t half;       // (top - 1) / 2: rounds the quotient to nearest
    uint16_t multiplier; // (c * 255 + half) / top == mulhi(c * 255 + half, multiplier) >> postShift
    uint16_t postShift;
} ChannelDivision;

typedef struct Colour16Plan {
    ChannelDivision blue;
    ChannelDivision green;
    ChannelDivision red;
    int msbFirst; // stored pixels are big-endian
} Colour16Plan;

// Plans the conversion for the given channel masks (already cut to the
// pixel's depth). Returns 1 when the vector loop can serve on this
// processor, 0 when the file must take the table.
int planColour16(Colour16Plan* plan, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                 int msbFirst);

// Writes `width` host pixels (blue, green, red, 0) to `host` from the
// 2 * width bytes at `stored`.
void convertColour16Vector(const Colour16Plan* plan, const uint8_t* stored, uint64_t width,
                           uint8_t* host);

#endif // XWD_FILTER_COLOUR16_VECTOR_H
