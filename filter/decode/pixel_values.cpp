/*
 * Unpacks stored rows into one value per pixel and packs small values back into tight bit rows.
 * readPixelValues picks a reader by pixel size; readSmallValues handles 1 and 8 bits itself, sends
 * other sizes through readPixelValues into scratch, and then masks them down to bytes. packValues
 * takes such bytes and joins them in groups of eight. Values are assembled byte by byte, so the
 * result does not depend on the processor's byte order or on row alignment.
 */
#include "pixel_values.h"

#include <string.h>

void readValues16(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values) {
    if (msbFirst != 0) {
        for (uint64_t x = 0; x < width; ++x, row += 2) {
            values[x] = (uint32_t{row[0]} << 8) | row[1];
        }
    } else {
        for (uint64_t x = 0; x < width; ++x, row += 2) {
            values[x] = (uint32_t{row[1]} << 8) | row[0];
        }
    }
}

void readValues24(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values) {
    if (msbFirst != 0) {
        for (uint64_t x = 0; x < width; ++x, row += 3) {
            values[x] = (uint32_t{row[0]} << 16) | (uint32_t{row[1]} << 8) | row[2];
        }
    } else {
        for (uint64_t x = 0; x < width; ++x, row += 3) {
            values[x] = (uint32_t{row[2]} << 16) | (uint32_t{row[1]} << 8) | row[0];
        }
    }
}

void readValues32(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values) {
    if (msbFirst != 0) {
        for (uint64_t x = 0; x < width; ++x, row += 4) {
            // Each byte is widened to unsigned 32 bits before the shift; as a promoted int, a top
            // byte of 0x80 or more would be shifted into the sign bit.
            values[x] = (uint32_t{row[0]} << 24) | (uint32_t{row[1]} << 16) |
                        (uint32_t{row[2]} << 8) | row[3];
        }
    } else {
        for (uint64_t x = 0; x < width; ++x, row += 4) {
            values[x] = (uint32_t{row[3]} << 24) | (uint32_t{row[2]} << 16) |
                        (uint32_t{row[1]} << 8) | row[0];
        }
    }
}

void readPixelValues(const uint8_t* row, uint64_t width, uint32_t bitsPerPixel, int msbFirst,
                     uint32_t* values) {
    switch (bitsPerPixel) {
    case 4: {
        const unsigned firstShift = msbFirst != 0 ? 4 : 0;
        for (uint64_t x = 0; x < width; ++x) {
            // Even pixels use firstShift and odd ones the other nibble: byte 0xA3 gives 0xA then 3
            // when msbFirst, otherwise 3 then 0xA.
            const unsigned shift = (x % 2 == 0) ? firstShift : 4 - firstShift;
            values[x] = (row[x / 2] >> shift) & 0x0Fu;
        }
        return;
    }
    case 8:
        for (uint64_t x = 0; x < width; ++x) {
            values[x] = row[x];
        }
        return;
    case 16:
        readValues16(row, width, msbFirst, values);
        return;
    case 24:
        readValues24(row, width, msbFirst, values);
        return;
    // Any size not listed above is read as 4 bytes a pixel, so callers must pass only the
    // supported sizes.
    default:
        readValues32(row, width, msbFirst, values);
        return;
    }
}

void readSmallValues(const uint8_t* row, uint64_t width, uint32_t bitsPerPixel, int msbFirst,
                     uint32_t valueMask, uint32_t* scratch, uint8_t* values) {
    switch (bitsPerPixel) {
    case 1:
        for (uint64_t x = 0; x < width; ++x) {
            // Pixel 0 is bit 7 of byte 0 and pixel 9 is bit 6 of byte 1; msbFirst plays no part
            // here.
            values[x] = static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1u & valueMask);
        }
        return;
    case 8:
        for (uint64_t x = 0; x < width; ++x) {
            values[x] = static_cast<uint8_t>(row[x] & valueMask);
        }
        return;
    default:
        readPixelValues(row, width, bitsPerPixel, msbFirst, scratch);
        break;
    }
    for (uint64_t x = 0; x < width; ++x) {
        values[x] = static_cast<uint8_t>(scratch[x] & valueMask);
    }
}

namespace {

// Eight values of `depth` bits make exactly `depth` whole bytes.
void packGroup(const uint8_t* values, unsigned count, uint32_t depth, uint8_t* out) {
    // Missing values count as 0, so the group is always 8 * depth bits long and its first value
    // sits at the top. Values are not masked: one wider than depth bits would spill into its left
    // neighbour.
    uint64_t bits = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const uint64_t value = i < count ? values[i] : 0;
        bits = (bits << depth) | value;
    }
    // Three 4-bit values 1, 2, 3 give bits 0x12300000 and (12 + 7) / 8 = 2 bytes, 0x12 and 0x30.
    // Only bytes holding pixels are written, so padding the row further is left to the caller.
    const unsigned bytes = (count * depth + 7) / 8;
    for (unsigned i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * (depth - 1 - i)));
    }
}

} // namespace

void packValues(const uint8_t* values, uint64_t width, uint32_t depth, uint8_t* out) {
    if (depth == 8) {
        memcpy(out, values, static_cast<size_t>(width));
        return;
    }
    uint64_t x = 0;
    // Eight values fill exactly depth bytes, so each group starts on a byte boundary and can be
    // packed independently.
    for (; x + 8 <= width; x += 8, out += depth) {
        packGroup(values + x, 8, depth, out);
    }
    if (x < width) {
        packGroup(values + x, static_cast<unsigned>(width - x), depth, out);
    }
}
