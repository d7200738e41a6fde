/*
 * Turns DirectColor pixel values into host colours through the file's own colour map.
 * loadDirectColourMap sizes one table of levels per channel from its mask, allocates the three and
 * fills them in one pass over the map; coloursThroughMap then looks up each channel separately.
 * The tables belong to the DirectColourMap until releaseDirectColourMap. The header should have
 * passed usesDirectColourMap, whose test of ncolors gives each table at least one entry.
 */
#include "direct_colour_map.h"

#include "host_row.h"
#include "pixel_colours.h"

#include "../boundary/allocator.h"

namespace {

// Entries read per call to the kernel: 3 KiB on the stack.
constexpr uint32_t kEntriesPerRead = 256;

// Offsets of the intensities' high bytes in a stored 12-byte entry: the
// pixel (4 bytes), then red, green and blue, big-endian.
constexpr uint32_t kRedHigh = 4;
constexpr uint32_t kGreenHigh = 6;
constexpr uint32_t kBlueHigh = 8;

uint32_t lowestBit(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

void planChannel(ChannelMap* channel, uint32_t mask, uint64_t mapEntries) {
    channel->mask = mask;
    // An empty mask gets shift 0 and a single index, so every pixel takes that channel's level
    // from entry 0 of the map.
    channel->shift = mask == 0 ? 0 : lowestBit(mask);
    // Added in 64 bits, since a mask of 0xFFFFFFFF has 2^32 indexes. A mask of 0xFF00 has 256, but
    // a map of 200 entries cuts the table to 200.
    const uint64_t indexes = uint64_t{mask >> channel->shift} + 1;
    channel->entries = indexes < mapEntries ? indexes : mapEntries;
    // All three channels are planned before the first allocation, so releaseDirectColourMap meets
    // a null pointer, not an unset one, when a later step fails.
    channel->levels = nullptr;
}

uint64_t widestChannel(const DirectColourMap* map) {
    uint64_t widest = map->red.entries;
    if (map->green.entries > widest) {
        widest = map->green.entries;
    }
    return map->blue.entries > widest ? map->blue.entries : widest;
}

int32_t allocateChannel(ChannelMap* channel) {
    channel->levels = static_cast<uint8_t*>(fltAllocate(channel->entries));
    return channel->levels != nullptr ? FLT_OK : FLT_ERR_MEMORY;
}

void takeLevel(ChannelMap* channel, uint64_t index, uint8_t level) {
    // The read runs to the widest channel's last entry; narrower channels pass over the entries
    // beyond their own.
    if (index < channel->entries) {
        channel->levels[index] = level;
    }
}

// Reads entries [first, first + count) into every channel that indexes them.
int32_t readEntries(DirectColourMap* map, FileHandle file, uint64_t first, uint32_t count) {
    uint8_t stored[kEntriesPerRead * XWD_X11_COLOUR_SIZE];
    const int32_t bytes = static_cast<int32_t>(count * XWD_X11_COLOUR_SIZE);
    if (hostRead(file, stored, bytes) != bytes) {
        return FLT_ERR_READ;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = stored + size_t{i} * XWD_X11_COLOUR_SIZE;
        // An entry's place in the map is its index; the pixel value stored in it is not consulted.
        // Picking out the high byte makes a byte swap needless.
        takeLevel(&map->red, first + i, entry[kRedHigh]);
        takeLevel(&map->green, first + i, entry[kGreenHigh]);
        takeLevel(&map->blue, first + i, entry[kBlueHigh]);
    }
    return FLT_OK;
}

int32_t readMap(DirectColourMap* map, const XwdHeaderX11* header, FileHandle file) {
    // Entries that no channel can index are not read. A total of 600 is read as 256, 256 and 88.
    const uint64_t total = widestChannel(map);
    hostSeek(file, header->header_size, HOST_SEEK_FROM_START);
    for (uint64_t first = 0; first < total; first += kEntriesPerRead) {
        const uint64_t left = total - first;
        const uint32_t count =
            left < kEntriesPerRead ? static_cast<uint32_t>(left) : kEntriesPerRead;
        const int32_t status = readEntries(map, file, first, count);
        if (status != FLT_OK) {
            return status;
        }
    }
    return FLT_OK;
}

inline uint8_t throughChannel(const ChannelMap* channel, uint32_t value) {
    const uint64_t index = (value & channel->mask) >> channel->shift;
    // An index beyond the table gives level 0: with mask 0xFF00 and 200 entries, value 0x1200
    // reads entry 18, while 0xC800 has index 200 and comes out dark.
    return index < channel->entries ? channel->levels[index] : 0;
}

} // namespace

bool usesDirectColourMap(const XwdHeaderX11* header) {
    // Every DirectColor image whose pixels are colours (deeper than 8 bits,
    // or of 2 to 8 bits with masks) goes through the map it carries.
    return header->visual_class == XWD_DIRECT_COLOR && pixelsFromMasksX11(header) &&
           header->ncolors > 0;
}

int32_t loadDirectColourMap(DirectColourMap* map, const XwdHeaderX11* header, FileHandle file) {
    // Only the pixel's own bits take part, as with the masks elsewhere.
    const uint32_t depthMask = depthMaskFor(header->pixmap_depth);
    planChannel(&map->red, header->red_mask & depthMask, header->ncolors);
    planChannel(&map->green, header->green_mask & depthMask, header->ncolors);
    planChannel(&map->blue, header->blue_mask & depthMask, header->ncolors);
    int32_t status = allocateChannel(&map->red);
    if (status == FLT_OK) {
        status = allocateChannel(&map->green);
    }
    if (status == FLT_OK) {
        status = allocateChannel(&map->blue);
    }
    if (status == FLT_OK) {
        status = readMap(map, header, file);
    }
    // On failure the tables are given back here, so the caller has them to release only after
    // FLT_OK.
    if (status != FLT_OK) {
        releaseDirectColourMap(map);
    }
    return status;
}

void releaseDirectColourMap(DirectColourMap* map) {
    ChannelMap* channels[3] = {&map->red, &map->green, &map->blue};
    for (ChannelMap* channel : channels) {
        fltRelease(channel->levels);
        // With a null pointer and no entries, later lookups give 0 and a second release does not
        // pass the old pointer again.
        channel->levels = nullptr;
        channel->entries = 0;
    }
}

void coloursThroughMap(const DirectColourMap* map, const uint32_t* values, uint64_t count,
                       uint8_t* out) {
    for (uint64_t i = 0; i < count; ++i, out += 4) {
        const uint32_t value = values[i];
        out[0] = throughChannel(&map->blue, value);
        out[1] = throughChannel(&map->green, value);
        out[2] = throughChannel(&map->red, value);
        out[3] = 0;
    }
}
