// direct_colour_map.h: DirectColor pixels through the file's colour map.
//
// In a DirectColor image each channel's bits (by its mask) index the colour
// map, and the colour is that entry's red, green or blue: a DirectColor dump
// from an X server carries the map its window was shown through. Files
// whose pixels are colours (deeper than 8 bits, or of 2 to 8 bits with
// masks) that are DirectColor and carry a map are delivered so;
// a TrueColor file's map describes nothing and stays unused.
//
// The map is read once per load into one table per channel, so the work per
// pixel is three lookups.
#ifndef XWD_FILTER_DIRECT_COLOUR_MAP_H
#define XWD_FILTER_DIRECT_COLOUR_MAP_H

#include "../boundary/host_api.h"
#include "../format/xwd_format.h"

#include <stdint.h>

typedef struct ChannelMap {
    uint32_t mask;    // the channel's bits in a pixel value
    uint32_t shift;   // position of the mask's lowest bit
    uint64_t entries; // indexes the table holds; a larger index gives 0
    uint8_t* levels;  // the high byte of each entry's intensity
} ChannelMap;

typedef struct DirectColourMap {
    ChannelMap red;
    ChannelMap green;
    ChannelMap blue;
} DirectColourMap;

// True when `header`'s pixels are to be delivered through its colour map.
bool usesDirectColourMap(const XwdHeaderX11* header);

// Reads the colour map at header_size (no more entries than the file
// declares, nor than the widest channel can index) into `map`. Returns
// FLT_OK, FLT_ERR_READ, or FLT_ERR_MEMORY; on failure nothing stays
// allocated. `map` may be released whatever the result.
int32_t loadDirectColourMap(DirectColourMap* map, const XwdHeaderX11* header, FileHandle file);
void releaseDirectColourMap(DirectColourMap* map);

// Writes `count` host pixels (blue, green, red, 0) for `values` to `out`.
// A map that was never loaded gives black.
void coloursThroughMap(const DirectColourMap* map, const uint32_t* values, uint64_t count,
                       uint8_t* out);

#endif // XWD_FILTER_DIRECT_COLOUR_MAP_H
