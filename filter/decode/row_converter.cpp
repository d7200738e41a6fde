/*
 * Turns one stored row of an X11 image into a row the host can take, either in place or into a
 * second buffer. Planning checks the header and settles on one row method; allocation then creates
 * just the buffers that method uses, and the conversion switches on the same method for each row.
 * The caller initialises the converter, puts a row's bytes into storedRow before each conversion,
 * and releases the converter at the end. Rows mapped through a DirectColor colour map also need
 * directMap filled after initialisation, because planning zeroes the whole converter.
 */
#include "row_converter.h"

#include "host_row.h"
#include "pixel_values.h"

#include "../boundary/allocator.h"
#include "../boundary/host_api.h"

#include <string.h>

namespace {

constexpr uint32_t kStandardRed = 0xFF0000u;
constexpr uint32_t kStandardGreen = 0xFF00u;
constexpr uint32_t kStandardBlue = 0xFFu;
// One entry for each value a 16-bit pixel can have, so a pixel indexes the table without a range
// check.
constexpr uint64_t kColourTableEntries = 65536;

bool isZPixmapDepthSupported(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// One-bit ZPixmap rows are handled as bitmap data too, so they go through the same unit and bit
// ordering as XYBitmap rows.
bool holdsBitmapData(const XwdHeaderX11* header) {
    return header->pixmap_format == XWD_XY_BITMAP || header->bits_per_pixel == 1;
}

// The byte of a pixel of `bytesPerPixel` bytes that holds `mask`, when the
// mask is one whole byte; -1 otherwise.
int byteHoldingMask(uint32_t mask, uint32_t bytesPerPixel, int msbFirst) {
    // For 4-byte pixels the mask 0xFF0000 matches at significance 2, giving byte 2 when the least
    // significant byte is stored first and byte 4 - 1 - 2 = 1 otherwise. A mask in the top byte of
    // 32 bits finds no match in a 3-byte pixel.
    for (uint32_t significance = 0; significance < bytesPerPixel; ++significance) {
        if (mask == (0xFFu << (8 * significance))) {
            return static_cast<int>(msbFirst != 0 ? bytesPerPixel - 1 - significance
                                                  : significance);
        }
    }
    return -1;
}

// Plans the shuffle as a side effect, but only when all three channels qualify; on false
// converter->shuffle is untouched. The channels are listed blue, green, red, the byte order of a
// host colour pixel.
bool channelsAreWholeBytes(RowConverter* converter, const PixelColours* masks) {
    const uint32_t bytesPerPixel = converter->bitsPerPixel / 8;
    const uint32_t channelMasks[3] = {masks->blue.mask, masks->green.mask, masks->red.mask};
    uint8_t byteOfChannel[3];
    for (int channel = 0; channel < 3; ++channel) {
        const int byte = byteHoldingMask(channelMasks[channel], bytesPerPixel, converter->msbFirst);
        if (byte < 0) {
            return false;
        }
        byteOfChannel[channel] = static_cast<uint8_t>(byte);
    }
    planPixelShuffle(&converter->shuffle, bytesPerPixel, byteOfChannel);
    return true;
}

// Tests run from the cheapest row method to the most general, and the colour map comes first
// because its pixels cannot be taken as colours by their masks. Mask bits above the depth are
// dropped before comparing.
RowMethod methodForColour(RowConverter* converter, const XwdHeaderX11* header) {
    if (usesDirectColourMap(header)) {
        return ROW_METHOD_COLOUR_MAPPED;
    }
    const uint32_t depthMask = depthMaskFor(header->pixmap_depth);
    PixelColours masks;
    masks.red.mask = header->red_mask & depthMask;
    masks.green.mask = header->green_mask & depthMask;
    masks.blue.mask = header->blue_mask & depthMask;
    // Such pixels already lie in memory as blue, green, red and a fourth byte, so no conversion is
    // needed.
    if (converter->bitsPerPixel == 32 && converter->msbFirst == 0 &&
        masks.red.mask == kStandardRed && masks.green.mask == kStandardGreen &&
        masks.blue.mask == kStandardBlue) {
        return ROW_METHOD_AS_STORED;
    }
    if (converter->bitsPerPixel < 16) {
        return ROW_METHOD_COLOUR_VALUES; // TrueColor and DirectColor of 2 to 8 bits
    }
    // When planColour16 accepts the masks, rows are converted by its plan and no table is built;
    // otherwise each pixel is looked up in colourTable.
    if (converter->bitsPerPixel == 16) {
        return planColour16(&converter->colour16, masks.red.mask, masks.green.mask, masks.blue.mask,
                            converter->msbFirst) != 0
                   ? ROW_METHOD_COLOUR_16_SCALED
                   : ROW_METHOD_COLOUR_16;
    }
    // Only 24 and 32 bits per pixel get this far.
    if (channelsAreWholeBytes(converter, &masks)) {
        return ROW_METHOD_COLOUR_BYTES;
    }
    return ROW_METHOD_COLOUR_VALUES;
}

// The bits of a stored byte that belong to pixel values of `depth` bits
// held in pixels of `bitsPerPixel` (4 or 8) bits.
uint8_t valueMaskFor(uint32_t depth, uint32_t bitsPerPixel) {
    // A nibble byte holds two pixels, so the mask is doubled: a depth mask of 7 gives 0x77 for
    // 4-bit pixels and 0x07 for 8-bit ones.
    const uint32_t mask = depthMaskFor(depth);
    return static_cast<uint8_t>(bitsPerPixel == 4 ? (mask << 4) | mask : mask);
}

// Reads depth, both pixel sizes and msbFirst from the converter, so they must be set before the
// call. The bitmap test comes first, which keeps 1-bit pixels out of the colour and index methods.
RowMethod methodFor(RowConverter* converter, const XwdHeaderX11* header) {
    if (holdsBitmapData(header)) {
        return ROW_METHOD_BITMAP;
    }
    if (converter->hostBitsPerPixel == 32) {
        return methodForColour(converter, header);
    }
    // Indexes already in host-sized pixels are handed over as stored, with
    // the bits above the depth cleared.
    if (converter->bitsPerPixel == converter->hostBitsPerPixel) {
        converter->valueMask = valueMaskFor(converter->depth, converter->bitsPerPixel);
        return converter->bitsPerPixel == 4 ? ROW_METHOD_NIBBLES : ROW_METHOD_AS_STORED;
    }
    return ROW_METHOD_REPACK;
}

void* allocateCleared(uint64_t size) {
    void* buffer = fltAllocate(size);
    if (buffer != nullptr) {
        memset(buffer, 0, static_cast<size_t>(size));
    }
    return buffer;
}

// Runs the general colour conversion once over all 65536 pixel values, so that each later pixel
// costs one lookup. The colours must be initialised and colourTable allocated beforehand.
int32_t buildColourTable(RowConverter* converter) {
    uint32_t* everyValue = static_cast<uint32_t*>(fltAllocate(kColourTableEntries * 4));
    if (everyValue == nullptr) {
        return FLT_ERR_MEMORY;
    }
    for (uint32_t value = 0; value < kColourTableEntries; ++value) {
        everyValue[value] = value;
    }
    coloursFromValues(&converter->colours, everyValue, kColourTableEntries,
                      reinterpret_cast<uint8_t*>(converter->colourTable));
    fltRelease(everyValue);
    return FLT_OK;
}

void convertColour16(const RowConverter* converter) {
    const uint8_t* pixel = converter->storedRow;
    uint8_t* out = converter->hostRow;
    const uint32_t* table = converter->colourTable;
    // The index is assembled from bytes, independent of the processor's byte order: stored bytes
    // 0x12 0x34 give 0x1234 here, and 0x34 0x12 give the same in the other branch.
    if (converter->msbFirst != 0) {
        for (uint32_t x = 0; x < converter->width; ++x, pixel += 2, out += 4) {
            memcpy(out, &table[(uint32_t{pixel[0]} << 8) | pixel[1]], 4);
        }
    } else {
        for (uint32_t x = 0; x < converter->width; ++x, pixel += 2, out += 4) {
            memcpy(out, &table[(uint32_t{pixel[1]} << 8) | pixel[0]], 4);
        }
    }
}

void convertColourBytes(const RowConverter* converter) {
    shufflePixels(&converter->shuffle, converter->storedRow, converter->width, converter->hostRow);
}

void convertColourValues(const RowConverter* converter) {
    readPixelValues(converter->storedRow, converter->width, converter->bitsPerPixel,
                    converter->msbFirst, converter->values);
    coloursFromValues(&converter->colours, converter->values, converter->width, converter->hostRow);
}

void convertColourMapped(const RowConverter* converter) {
    readPixelValues(converter->storedRow, converter->width, converter->bitsPerPixel,
                    converter->msbFirst, converter->values);
    coloursThroughMap(&converter->directMap, converter->values, converter->width,
                      converter->hostRow);
}

// Host rows carry the first pixel in the high nibble, so 0x21 becomes 0x12. The cast drops the
// bits shifted above the byte.
void swapNibbles(uint8_t* row, uint64_t length) {
    for (uint64_t i = 0; i < length; ++i) {
        row[i] = static_cast<uint8_t>((row[i] << 4) | (row[i] >> 4));
    }
}

void maskBytes(uint8_t* row, uint64_t length, uint8_t mask) {
    // More than a shortcut: 32-bit rows handed over as stored rely on it, since their caller
    // passes a length counted in pixels.
    if (mask == 0xFFu) {
        return;
    }
    for (uint64_t i = 0; i < length; ++i) {
        row[i] &= mask;
    }
}

void convertBitmap(const RowConverter* converter, uint8_t* stored) {
    // Ordering must precede the shift, which moves bits across byte borders and so needs them
    // already in pixel order.
    normalizeBitmapRow(&converter->bitmap, stored, converter->bitmapLength);
    if (converter->xoffset != 0) {
        shiftBitsToStart(stored, converter->bitmapLength, converter->xoffset);
    }
}

// An 8-bit repack gets no value buffer; convertRow then passes a null `values` to readSmallValues.
bool needsValues(const RowConverter* converter) {
    return converter->method == ROW_METHOD_COLOUR_VALUES ||
           converter->method == ROW_METHOD_COLOUR_MAPPED ||
           (converter->method == ROW_METHOD_REPACK && converter->bitsPerPixel >= 4 &&
            converter->bitsPerPixel != 8);
}

// Must list each method for which convertRow returns hostRow, as that buffer is allocated only
// when this is true. The other methods work inside storedRow.
bool convertsIntoHostRow(const RowConverter* converter) {
    return converter->method == ROW_METHOD_REPACK || converter->method == ROW_METHOD_COLOUR_16 ||
           converter->method == ROW_METHOD_COLOUR_16_SCALED ||
           converter->method == ROW_METHOD_COLOUR_BYTES ||
           converter->method == ROW_METHOD_COLOUR_VALUES ||
           converter->method == ROW_METHOD_COLOUR_MAPPED;
}

// ROW_METHOD_COLOUR_16 needs the scales only to build its table, ROW_METHOD_COLOUR_VALUES for
// every row.
bool needsColourScales(const RowConverter* converter) {
    return converter->method == ROW_METHOD_COLOUR_16 ||
           converter->method == ROW_METHOD_COLOUR_VALUES;
}

} // namespace

// Rounds up to whole bytes: 10 pixels need 2 bytes at 1 bit and 5 at 4 bits. Bits skipped by an
// xoffset are not counted. A result of 0 can mean an unsupported pixel size, so callers must check
// that separately.
uint64_t neededStoredLength(const XwdHeaderX11* header) {
    const uint64_t width = header->pixmap_width;
    if (holdsBitmapData(header)) {
        return (width + 7) / 8;
    }
    if (!isZPixmapDepthSupported(header->bits_per_pixel)) {
        return 0;
    }
    return (width * header->bits_per_pixel + 7) / 8;
}

int32_t planRowConverter(RowConverter* converter, const XwdHeaderX11* header) {
    // Clearing first leaves every buffer pointer null, which the release relies on. A converter
    // that still owns buffers would lose them here.
    memset(converter, 0, sizeof *converter);
    const uint32_t depth = header->pixmap_depth;
    if (depth == 0 || depth > 32) {
        return FLT_ERR_FORMAT;
    }
    // An XYBitmap's bits_per_pixel is ignored and taken as 1 below; for other formats a pixel must
    // be wide enough for the depth.
    if (header->pixmap_format == XWD_XY_BITMAP) {
        if (depth != 1) {
            return FLT_ERR_FORMAT;
        }
    } else if (!isZPixmapDepthSupported(header->bits_per_pixel) || header->bits_per_pixel < depth) {
        return FLT_ERR_FORMAT;
    }
    if (header->bytes_per_line < neededStoredLength(header)) {
        return FLT_ERR_FORMAT;
    }
    if (depth > 8 &&
        ((header->red_mask | header->green_mask | header->blue_mask) & depthMaskFor(depth)) == 0) {
        return FLT_ERR_FORMAT; // no channel to take a colour from
    }
    converter->width = header->pixmap_width;
    converter->depth = depth;
    converter->bitsPerPixel = header->pixmap_format == XWD_XY_BITMAP ? 1 : header->bits_per_pixel;
    converter->hostBitsPerPixel = hostBitsPerPixelX11(header);
    converter->msbFirst = header->byte_order == XWD_MSB_FIRST ? 1 : 0;
    // The default leaves stored bytes unchanged. It has to be set before methodFor, which narrows
    // it for indexes.
    converter->valueMask = 0xFFu;
    converter->storedLength = header->bytes_per_line;
    converter->readLength = converter->storedLength;
    if (holdsBitmapData(header)) {
        BitmapRows rows;
        if (planBitmapRowsX11(header, converter->width, &rows) != FLT_OK) {
            return FLT_ERR_FORMAT;
        }
        converter->bitmap = rows.order;
        converter->xoffset = rows.xoffset;
        converter->bitmapLength = rows.orderedLength;
        converter->readLength = rows.readLength;
    }
    converter->hostLength = paddedRowLength(converter->width, converter->hostBitsPerPixel);
    converter->hostBits = uint64_t{converter->width} * converter->hostBitsPerPixel;
    converter->method = methodFor(converter, header);
    return FLT_OK;
}

int32_t allocateRowConverter(RowConverter* converter, const XwdHeaderX11* header) {
    // Rows converted in place are also handed over from this buffer and cleared up to hostLength,
    // so it must hold the longer of the two: a 5-byte stored row with a host length of 8 gets 8
    // bytes.
    const uint64_t storedRoom = converter->readLength > converter->hostLength
                                    ? converter->readLength
                                    : converter->hostLength;
    converter->storedRow = static_cast<uint8_t*>(allocateCleared(storedRoom));
    // Once a step fails the later ones are skipped, and the single exit below frees whatever was
    // obtained.
    bool allocated = converter->storedRow != nullptr;
    if (allocated && convertsIntoHostRow(converter)) {
        converter->hostRow = static_cast<uint8_t*>(allocateCleared(converter->hostLength));
        allocated = converter->hostRow != nullptr;
    }
    if (allocated && needsValues(converter)) {
        converter->values = static_cast<uint32_t*>(fltAllocate(uint64_t{converter->width} * 4));
        allocated = converter->values != nullptr;
    }
    if (allocated && converter->method == ROW_METHOD_REPACK) {
        converter->smallValues = static_cast<uint8_t*>(fltAllocate(converter->width));
        allocated = converter->smallValues != nullptr;
    }
    if (allocated && needsColourScales(converter)) {
        // Any failure here is reported as FLT_ERR_MEMORY. This step stays ahead of the table,
        // which is computed from these colours.
        allocated = initPixelColours(&converter->colours, converter->depth, header->red_mask,
                                     header->green_mask, header->blue_mask) == FLT_OK;
    }
    if (allocated && converter->method == ROW_METHOD_COLOUR_16) {
        converter->colourTable =
            static_cast<uint32_t*>(fltAllocate(kColourTableEntries * sizeof(uint32_t)));
        allocated = converter->colourTable != nullptr && buildColourTable(converter) == FLT_OK;
    }
    if (!allocated) {
        releaseRowConverter(converter);
        return FLT_ERR_MEMORY;
    }
    return FLT_OK;
}

// After a failure the converter holds no row buffers, whichever step failed.
int32_t initRowConverter(RowConverter* converter, const XwdHeaderX11* header) {
    const int32_t status = planRowConverter(converter, header);
    if (status != FLT_OK) {
        return status;
    }
    return allocateRowConverter(converter, header);
}

// The result points into the converter's own buffers and is overwritten by later rows. In-place
// methods alter storedRow, so it must be filled again before the next call.
const uint8_t* convertRow(RowConverter* converter) {
    uint8_t* stored = converter->storedRow;
    switch (converter->method) {
    case ROW_METHOD_BITMAP:
        convertBitmap(converter, stored);
        break;
    case ROW_METHOD_NIBBLES:
        // Rounding up includes the last byte of an odd width: 5 pixels take 3 bytes. The mask is
        // the same in both nibbles, so it may follow the swap.
        if (converter->msbFirst == 0) {
            swapNibbles(stored, (uint64_t{converter->width} + 1) / 2);
        }
        maskBytes(stored, (uint64_t{converter->width} + 1) / 2, converter->valueMask);
        break;
    case ROW_METHOD_AS_STORED:
        // The width equals the byte count only for 8-bit indexes; 32-bit colours keep the mask
        // 0xFF, for which nothing is done.
        maskBytes(stored, converter->width, converter->valueMask);
        break;
    case ROW_METHOD_REPACK:
        // Goes through one byte per pixel: values are read and cut to the depth, then packed at
        // the host's pixel size.
        readSmallValues(stored, converter->width, converter->bitsPerPixel, converter->msbFirst,
                        depthMaskFor(converter->depth), converter->values, converter->smallValues);
        packValues(converter->smallValues, converter->width, converter->hostBitsPerPixel,
                   converter->hostRow);
        return converter->hostRow;
    case ROW_METHOD_COLOUR_16:
        convertColour16(converter);
        return converter->hostRow;
    case ROW_METHOD_COLOUR_16_SCALED:
        convertColour16Vector(&converter->colour16, stored, converter->width, converter->hostRow);
        return converter->hostRow;
    case ROW_METHOD_COLOUR_BYTES:
        convertColourBytes(converter);
        return converter->hostRow;
    case ROW_METHOD_COLOUR_VALUES:
        convertColourValues(converter);
        return converter->hostRow;
    case ROW_METHOD_COLOUR_MAPPED:
        convertColourMapped(converter);
        return converter->hostRow;
    }
    // Rows handed over as stored: whatever follows the pixels is padding
    // the host must see as zeros.
    clearBitsFrom(stored, converter->hostBits, converter->hostLength);
    return stored;
}

// Also runs on a partly allocated converter, so the pointers must have been zeroed by planning
// before the first call. Setting them to null afterwards leaves no pointer to a freed buffer.
void releaseRowConverter(RowConverter* converter) {
    fltRelease(converter->storedRow);
    fltRelease(converter->hostRow);
    fltRelease(converter->values);
    fltRelease(converter->smallValues);
    fltRelease(converter->colourTable);
    releasePixelColours(&converter->colours);
    releaseDirectColourMap(&converter->directMap);
    converter->storedRow = nullptr;
    converter->hostRow = nullptr;
    converter->values = nullptr;
    converter->smallValues = nullptr;
    converter->colourTable = nullptr;
}
