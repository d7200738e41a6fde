#include "colour_map_writer.h"

#include "file_write.h"
#include "save_layout.h"

#include "../boundary/allocator.h"
#include "../format/xwd_format.h"

#include <string.h>

namespace {

// Offsets of the intensities in a palette-block entry (B, G, R, unused).
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

typedef void (*FillEntry)(uint8_t* entry, uint32_t index, const uint8_t* paletteEntry);
typedef int32_t (*SwapEntry)(void* entry);

// How one generation lays out its colour map.
typedef struct ColourMapShape {
    uint32_t entrySize;
    int64_t start; // the colour map follows the header area directly
    FillEntry fill;
    SwapEntry swap;
    uint32_t DepthLayout::*entries; // how many entries a depth calls for
} ColourMapShape;

// The 8-bit intensity in both bytes (v * 257), as X servers widen their
// 8-bit colours: readers that take the high byte and readers that scale the
// whole 16 bits to 8 both get v back (with a low byte of 0, 255 would read
// as 254 in the second kind).
uint16_t intensity16(uint8_t intensity) {
    return static_cast<uint16_t>(intensity * 257u);
}

void fillEntryX11(uint8_t* entry, uint32_t index, const uint8_t* paletteEntry) {
    XwdColourX11 colour;
    colour.pixel = index + 1;
    colour.red = intensity16(paletteEntry[kRed]);
    colour.green = intensity16(paletteEntry[kGreen]);
    colour.blue = intensity16(paletteEntry[kBlue]);
    colour.flags = 7; // DoRed | DoGreen | DoBlue
    colour.pad = 0;
    memcpy(entry, &colour, sizeof colour);
}

void fillEntryX10(uint8_t* entry, uint32_t index, const uint8_t* paletteEntry) {
    XwdColourX10 colour;
    colour.pixel = static_cast<uint16_t>(index + 1);
    colour.red = intensity16(paletteEntry[kRed]);
    colour.green = intensity16(paletteEntry[kGreen]);
    colour.blue = intensity16(paletteEntry[kBlue]);
    memcpy(entry, &colour, sizeof colour);
}

// Builds every entry in host order, converts each to file order and writes
// the whole map in one write.
int32_t fillAndWrite(FileHandle file, const PaletteBlock* paletteBlock, uint32_t count,
                     const ColourMapShape* shape, uint8_t* mapBytes) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = mapBytes + static_cast<size_t>(i) * shape->entrySize;
        shape->fill(entry, i, paletteBlock->entries[i]);
        const int32_t status = shape->swap(entry);
        if (status != FLT_OK) {
            return status;
        }
    }
    hostSeek(file, shape->start, HOST_SEEK_FROM_START);
    return writeExactly(file, mapBytes, static_cast<int32_t>(count * shape->entrySize));
}

int32_t writeColourMap(const SaveRequest* request, FileHandle file,
                       const PaletteBlock* paletteBlock, const ColourMapShape* shape) {
    DepthLayout layout;
    const int32_t known = depthLayout(request->requestedBitsPerPixel, &layout);
    if (known != FLT_OK) {
        return known;
    }
    const uint32_t count = layout.*(shape->entries);
    if (count == 0) {
        return FLT_OK;
    }
    if (paletteBlock == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    uint8_t* mapBytes = static_cast<uint8_t*>(fltAllocate(uint64_t{count} * shape->entrySize));
    if (mapBytes == nullptr) {
        return FLT_ERR_MEMORY;
    }
    const int32_t status = fillAndWrite(file, paletteBlock, count, shape, mapBytes);
    fltRelease(mapBytes);
    return status;
}

} // namespace

int32_t writeColourMapX11(const SaveRequest* request, FileHandle file,
                          const PaletteBlock* paletteBlock) {
    const ColourMapShape shape = {XWD_X11_COLOUR_SIZE, XWD_X11_WRITTEN_HEADER_SIZE, fillEntryX11,
                                  swapColourX11, &DepthLayout::x11Colours};
    return writeColourMap(request, file, paletteBlock, &shape);
}

int32_t writeColourMapX10(const SaveRequest* request, FileHandle file,
                          const PaletteBlock* paletteBlock) {
    const ColourMapShape shape = {XWD_X10_COLOUR_SIZE, XWD_X10_HEADER_SIZE, fillEntryX10,
                                  swapColourX10, &DepthLayout::x10Colours};
    return writeColourMap(request, file, paletteBlock, &shape);
}
