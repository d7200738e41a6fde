/*
 * Converts pixel values to blue, green, red, 0 bytes through one table per channel.
 * initPixelColours trims the masks to the depth and fills the tables, coloursFromValues only
 * indexes them, and releasePixelColours frees them, so conversion is valid only between a
 * successful init and the release.
 */
#include "pixel_colours.h"

#include "../boundary/allocator.h"
#include "../boundary/host_api.h"

namespace {

// Stopping at 31 keeps the shift defined and ends the loop even for a mask of 0.
uint32_t lowestBit(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

uint32_t bitWidth(uint32_t value) {
    uint32_t width = 0;
    while (width < 32 && (value >> width) != 0) {
        ++width;
    }
    return width;
}

// Mask 0xF800 gives shift 11, maximum 31 and drop 0, so 32 entries; level 16 becomes (8160 + 31) /
// 62 = 132.
int32_t initChannel(ChannelScale* channel, uint32_t mask) {
    channel->mask = mask;
    channel->shift = mask == 0 ? 0 : lowestBit(mask);
    const uint32_t maximum = mask >> channel->shift;
    const uint32_t width = bitWidth(maximum);
    // A 20-bit channel drops its low 4 bits, leaving a top of 0xFFFF and 65536 entries.
    channel->drop = width > 16 ? width - 16 : 0;
    const uint32_t top = maximum >> channel->drop;
    channel->levels = static_cast<uint8_t*>(fltAllocate(static_cast<uint64_t>(top) + 1));
    if (channel->levels == nullptr) {
        return FLT_ERR_MEMORY;
    }
    // An empty mask has top 0: this is its only entry, the loop with its division by top never
    // runs, and the channel stays 0.
    channel->levels[0] = 0;
    for (uint64_t level = 1; level <= top; ++level) {
        channel->levels[level] = static_cast<uint8_t>((level * 510 + top) / (2 * uint64_t{top}));
    }
    return FLT_OK;
}

inline uint8_t scale(const ChannelScale* channel, uint32_t value) {
    // The masked value cannot exceed the mask, so after the same two shifts the index cannot
    // exceed top, even if the mask has gaps.
    return channel->levels[((value & channel->mask) >> channel->shift) >> channel->drop];
}

} // namespace

int32_t initPixelColours(PixelColours* colours, uint32_t depth, uint32_t redMask,
                         uint32_t greenMask, uint32_t blueMask) {
    colours->depthMask = depthMaskFor(depth);
    // All three pointers are cleared first, so that a failure in any channel leaves the release no
    // uninitialised pointer.
    colours->red.levels = nullptr;
    colours->green.levels = nullptr;
    colours->blue.levels = nullptr;
    if (initChannel(&colours->red, redMask & colours->depthMask) != FLT_OK ||
        initChannel(&colours->green, greenMask & colours->depthMask) != FLT_OK ||
        initChannel(&colours->blue, blueMask & colours->depthMask) != FLT_OK) {
        releasePixelColours(colours);
        return FLT_ERR_MEMORY;
    }
    return FLT_OK;
}

void releasePixelColours(PixelColours* colours) {
    fltRelease(colours->red.levels);
    fltRelease(colours->green.levels);
    fltRelease(colours->blue.levels);
    colours->red.levels = nullptr;
    colours->green.levels = nullptr;
    colours->blue.levels = nullptr;
}

void coloursFromValues(const PixelColours* colours, const uint32_t* values, uint64_t count,
                       uint8_t* out) {
    for (uint64_t i = 0; i < count; ++i, out += 4) {
        const uint32_t value = values[i];
        out[0] = scale(&colours->blue, value);
        out[1] = scale(&colours->green, value);
        out[2] = scale(&colours->red, value);
        out[3] = 0;
    }
}
