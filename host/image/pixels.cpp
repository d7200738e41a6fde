/*
 * Converts single host rows between packed palette indices, 16, 24 and 32-bit pixels, colours and
 * RGB bytes. Indexed pixels are unpacked by packedValue, for widening as well as for palette
 * lookup. decodeColours picks a decoder by depth, and rowToRgb goes through it except at 24 and 32
 * bits, where bytes are swapped directly. No state is held between calls, and the caller supplies
 * row buffers of sufficient size.
 */
#include "image/pixels.h"

#include "xwd_layout.h"

#include <cstring>

namespace xwdhost {

uint8_t packedValue(const uint8_t* row, uint32_t x, int bits) {
    const uint64_t bit = static_cast<uint64_t>(x) * static_cast<uint64_t>(bits);
    // A value may straddle two bytes when `bits` does not divide 8.
    const unsigned pair = (static_cast<unsigned>(row[bit / 8]) << 8) |
                          ((bit % 8 + static_cast<unsigned>(bits) > 8) ? row[bit / 8 + 1] : 0u);
    // With 3-bit values, x = 2 starts at bit 6 and runs into the next byte, so the shift is 16 - 6
    // - 3 = 7. The second byte is read only in such cases, which keeps the last pixel from reading
    // past the row.
    const unsigned shift = 16u - static_cast<unsigned>(bit % 8) - static_cast<unsigned>(bits);
    return static_cast<uint8_t>((pair >> shift) & ((1u << bits) - 1u));
}

int savedBitsPerPixel(int bits) {
    return isIndexed(bits) && bits != 1 && bits != 4 && bits != 8 ? 8 : bits;
}

void widenToSavedDepth(const uint8_t* row, uint32_t width, int fromBits, uint8_t* out) {
    const int toBits = savedBitsPerPixel(fromBits);
    const size_t outBytes = paddedRowBytes(width, toBits);
    if (toBits == fromBits) {
        std::memcpy(out, row, outBytes);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        out[x] = packedValue(row, x, fromBits);
    }
    // Clears the padding: 5 pixels of 3 bits become 5 index bytes and 3 zero bytes.
    std::memset(out + width, 0, outBytes - width);
}

void packValues(const uint8_t* values, uint32_t count, int bits, uint8_t* row) {
    if (bits == 8) {
        std::memcpy(row, values, count);
        return;
    }
    // The loop below only ORs bits in, so old contents must go first. Only the bytes holding
    // values are cleared, not any 32-bit row padding after them.
    std::memset(row, 0, (static_cast<size_t>(count) * static_cast<size_t>(bits) + 7) / 8);
    uint64_t bit = 0;
    for (size_t x = 0; x < count; ++x, bit += static_cast<uint64_t>(bits)) {
        const unsigned value = values[x] & ((1u << bits) - 1u);
        const unsigned shift = 16u - static_cast<unsigned>(bit % 8) - static_cast<unsigned>(bits);
        const unsigned placed = value << shift;
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (placed >> 8));
        // The next byte is touched only when bits spill into it, so the last value never writes
        // past the packed bytes. A 3-bit 5 at bit 6 gives 0x280: 0x02 here, 0x80 there.
        if ((placed & 0xFFu) != 0) {
            row[bit / 8 + 1] = static_cast<uint8_t>(row[bit / 8 + 1] | (placed & 0xFFu));
        }
    }
}

namespace {

void decodeIndexed(const uint8_t* row, const ImageFormat& format, Colour* colours) {
    const Palette& palette = format.palette;
    for (size_t x = 0; x < format.width; ++x) {
        const uint8_t index = packedValue(row, x, format.bitsPerPixel);
        colours[x] = index < palette.size() ? palette[index] : Colour{};
    }
}

// Widens a channel of `bits` bits to 8 by repeating its top bits, so that
// the largest value becomes 255.
uint8_t widenChannel(unsigned value, unsigned bits) {
    // For 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    const unsigned shifted = value << (8 - bits);
    return static_cast<uint8_t>(shifted | (shifted >> bits));
}

void decode565(const uint8_t* row, uint32_t width, Colour* colours) {
    for (size_t x = 0; x < width; ++x) {
        const unsigned word = row[2 * x] | (static_cast<unsigned>(row[2 * x + 1]) << 8);
        colours[x] = {widenChannel(word >> 11, 5), widenChannel((word >> 5) & 0x3Fu, 6),
                      widenChannel(word & 0x1Fu, 5)};
    }
}

void decodeBytes(const uint8_t* row, uint32_t width, size_t stride, Colour* colours) {
    for (size_t x = 0; x < width; ++x) {
        const uint8_t* pixel = row + stride * x;
        colours[x] = {pixel[2], pixel[1], pixel[0]};
    }
}

} // namespace

void decodeColours(const uint8_t* row, const ImageFormat& format, Colour* colours) {
    switch (format.bitsPerPixel) {
    case 16:
        decode565(row, format.width, colours);
        break;
    case 24:
        decodeBytes(row, format.width, 3, colours);
        break;
    case 32:
        decodeBytes(row, format.width, 4, colours);
        break;
    default:
        decodeIndexed(row, format, colours);
        break;
    }
}

void swapRedAndBlue(const uint8_t* in, size_t step, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
    // Stops one pixel early because each step touches four bytes; x + 1 < width also holds off a
    // width of 0, where width - 1 would wrap.
    for (; x + 1 < width; ++x, in += step, out += 3) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in, 4);
        // a b c _ becomes c b a 0, whichever end of the word a is
        pixel = xwdlayout::kHostBigEndian ? __builtin_bswap32(pixel) << 8
                                          : __builtin_bswap32(pixel) >> 8;
        // The fourth byte written is 0 and is overwritten by the next pixel. With a step of 3, in
        // and out must therefore not be the same row, or that 0 would destroy the next pixel's
        // first byte before it is read.
        std::memcpy(out, &pixel, 4);
    }
    if (x < width) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void rowToRgb(const uint8_t* row, const ImageFormat& format, uint8_t* rgb) {
    const uint32_t width = format.width;
    if (format.bitsPerPixel == 32 || format.bitsPerPixel == 24) {
        swapRedAndBlue(row, static_cast<size_t>(format.bitsPerPixel / 8), width, rgb);
        return;
    }
    // Other depths through the colours, a run of pixels at a time; a run
    // of whole bytes, as indexed rows pack up to eight pixels in one.
    constexpr uint32_t kRun = 256;
    Colour colours[kRun];
    ImageFormat piece{kRun, 1, format.bitsPerPixel, format.palette};
    // 256 pixels fill 32 bytes for each bit of depth, so every run starts on a byte boundary. A
    // 1-bit row of 300 pixels takes runs of 256 and 44, the second 32 bytes in.
    const size_t runBytes = static_cast<size_t>(kRun) * format.bitsPerPixel / 8;
    for (uint32_t x = 0; x < width; x += kRun, row += runBytes) {
        piece.width = width - x < kRun ? width - x : kRun;
        decodeColours(row, piece, colours);
        for (uint32_t i = 0; i < piece.width; ++i, rgb += 3) {
            rgb[0] = colours[i].red;
            rgb[1] = colours[i].green;
            rgb[2] = colours[i].blue;
        }
    }
}

void encodeTrueColour(const Colour* colours, uint32_t count, uint8_t* row) {
    for (size_t x = 0; x < count; ++x) {
        row[4 * x] = colours[x].blue;
        row[4 * x + 1] = colours[x].green;
        row[4 * x + 2] = colours[x].red;
        row[4 * x + 3] = 0;
    }
}

Palette greyRamp(int bits) {
    const unsigned count = 1u << bits;
    Palette ramp(count);
    for (unsigned i = 0; i < count; ++i) {
        // Spreads the values evenly from 0 to 255: 2 bits give 0, 85, 170, 255. A single entry is
        // set to 0 to avoid dividing by zero.
        const auto grey = static_cast<uint8_t>(count == 1 ? 0 : i * 255 / (count - 1));
        ramp[i] = {grey, grey, grey};
    }
    return ramp;
}

uint8_t luminance(const Colour& colour) {
    // The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly 255 and
    // pure red 76.
    const unsigned weighted = 299u * colour.red + 587u * colour.green + 114u * colour.blue;
    return static_cast<uint8_t>((weighted + 500u) / 1000u);
}

} // namespace xwdhost
