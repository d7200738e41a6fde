/*
 * Plans how X11 bitmap rows are read and puts their bytes and bits into host order.
 * planBitmapRowsX11 refuses headers it cannot serve and fills in the order and lengths of a row.
 * The row functions then rewrite one row in place. Shifting and clearing count bits from the most
 * significant bit of byte 0, so a row has to be normalised before either.
 */
#include "bitmap_order.h"

#include "bit_reverse.h"

#include "../boundary/host_api.h"

#include <string.h>

BitmapOrder bitmapOrderX11(const XwdHeaderX11* header) {
    BitmapOrder order = {0, 0};
    const bool unitSwapped = header->byte_order != header->bitmap_bit_order;
    // A unit of 8 bits is a single byte with nothing to swap, so unitBytes stays 0.
    if (unitSwapped && (header->bitmap_unit == 16 || header->bitmap_unit == 32)) {
        order.unitBytes = header->bitmap_unit / 8;
    }
    order.reverseBits = header->bitmap_bit_order == XWD_LSB_FIRST ? 1 : 0;
    return order;
}

bool bitmapOrderUsableX11(const XwdHeaderX11* header) {
    const uint32_t unit = header->bitmap_unit;
    return header->byte_order == header->bitmap_bit_order || unit == 8 || unit == 16 || unit == 32;
}

namespace {

// A unit is at most 4 bytes: its last one begins at most 3 bytes before the
// end of the bytes that hold its pixels.
constexpr uint64_t kMostUnitOverreach = 3;

} // namespace

int32_t planBitmapRowsX11(const XwdHeaderX11* header, uint32_t width, BitmapRows* rows) {
    const uint64_t rowLength = header->bytes_per_line;
    // This test counts the width alone; xoffset enters with orderedLength below. Both sums are
    // made in 64 bits, so neither can wrap.
    if (!bitmapOrderUsableX11(header) || rowLength < (uint64_t{width} + 7) / 8) {
        return FLT_ERR_FORMAT;
    }
    rows->order = bitmapOrderX11(header);
    rows->xoffset = header->xoffset;
    rows->orderedLength = bitmapDataLength(&rows->order, uint64_t{header->xoffset} + width);
    if (rows->orderedLength > rowLength + kMostUnitOverreach) {
        return FLT_ERR_FORMAT; // pixels that begin in the next row
    }
    // With 10 pixels, no xoffset, swapped 32-bit units and 2 bytes per line, orderedLength is 4: 4
    // bytes are read, and the last 2 lie in the next row.
    rows->readLength = rows->orderedLength > rowLength ? rows->orderedLength : rowLength;
    return FLT_OK;
}

uint64_t bitmapDataLength(const BitmapOrder* order, uint64_t bits) {
    const uint64_t bytes = (bits + 7) / 8;
    if (order->unitBytes == 0) {
        return bytes;
    }
    // Rounds up to whole units: 17 bits take 3 bytes, which become 4 for a unit of 2 or 4.
    return (bytes + order->unitBytes - 1) / order->unitBytes * order->unitBytes;
}

namespace {

void swapUnits16(uint8_t* row, uint64_t length) {
    for (uint64_t i = 0; i + 2 <= length; i += 2) {
        const uint8_t first = row[i];
        row[i] = row[i + 1];
        row[i + 1] = first;
    }
}

void swapUnits32(uint8_t* row, uint64_t length) {
    for (uint64_t i = 0; i + 4 <= length; i += 4) {
        const uint8_t b0 = row[i];
        const uint8_t b1 = row[i + 1];
        row[i] = row[i + 3];
        row[i + 1] = row[i + 2];
        row[i + 2] = b1;
        row[i + 3] = b0;
    }
}

} // namespace

void normalizeBitmapRow(const BitmapOrder* order, uint8_t* row, uint64_t length) {
    if (order->unitBytes == 2) {
        swapUnits16(row, length);
    } else if (order->unitBytes == 4) {
        swapUnits32(row, length);
    }
    if (order->reverseBits != 0) {
        for (uint64_t i = 0; i < length; ++i) {
            row[i] = bitReverseTable[row[i]];
        }
    }
}

void shiftBitsToStart(uint8_t* row, uint64_t length, uint64_t shift) {
    const uint64_t byteShift = shift / 8;
    const unsigned bitShift = static_cast<unsigned>(shift % 8);
    // Each byte is made from bytes at or after its own place, so walking
    // forwards never reads a byte already rewritten.
    for (uint64_t i = 0; i < length; ++i) {
        // With a shift of 11, byte 0 becomes the low five bits of byte 1 followed by the top three
        // of byte 2. Bytes past the end count as zero.
        const uint64_t from = i + byteShift;
        const unsigned high = from < length ? row[from] : 0u;
        const unsigned low = from + 1 < length ? row[from + 1] : 0u;
        row[i] = static_cast<uint8_t>(bitShift == 0 ? high
                                                    : (high << bitShift) | (low >> (8 - bitShift)));
    }
}

void clearBitsFrom(uint8_t* row, uint64_t usedBits, uint64_t length) {
    uint64_t firstClear = usedBits / 8;
    if (firstClear >= length) {
        return;
    }
    const unsigned keptBits = static_cast<unsigned>(usedBits % 8);
    if (keptBits != 0) {
        // For 10 used bits the mask is 0xC0: byte 1 keeps its top two bits, and clearing goes on
        // from byte 2.
        row[firstClear] &= static_cast<uint8_t>(0xFFu << (8 - keptBits));
        ++firstClear;
    }
    memset(row + firstClear, 0, static_cast<size_t>(length - firstClear));
}
