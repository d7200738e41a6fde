/*
 * Decides how a host image is stored as PNG and converts its rows to match. pngLayoutFor derives
 * colour type, depth and row size from the pixel format, and hostRowToPng branches on the same
 * values, so it needs the layout made from that very format.
 */
#include "formats/png_layout.h"

#include "image/pixels.h"

#include <cstring>
#include <stdexcept>

namespace xwdhost {

namespace {

bool isPngDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

} // namespace

PngLayout pngLayoutFor(const ImageFormat& format) {
    PngLayout layout;
    const int bits = format.bitsPerPixel;
    if (isIndexed(bits)) {
        layout.bitDepth = isPngDepth(bits) ? bits : 8;
        // Every value the rows can hold gets an entry, so that no index
        // points past the palette.
        layout.palette.assign(size_t{1} << layout.bitDepth, Colour{});
        // Surplus host colours are dropped, and missing ones keep the default colour.
        for (size_t i = 0; i < layout.palette.size() && i < format.palette.size(); ++i) {
            layout.palette[i] = format.palette[i];
        }
        // Widened depths can't be grey: a 3-bit white of 7 would be read as 7 out of 255.
        const bool grey = isPngDepth(bits) && format.palette == greyRamp(bits);
        layout.colourType = grey ? PngColourType::Grey : PngColourType::Palette;
        if (grey) {
            layout.palette.clear();
        }
        // Rounds up to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2 bytes.
        layout.rowBytes = (static_cast<size_t>(format.width) * layout.bitDepth + 7) / 8;
        // Filters help bytes that are samples, not packed or indexed pixels.
        layout.adaptiveFilters = grey && layout.bitDepth == 8;
    } else {
        layout.colourType = PngColourType::Rgb;
        layout.rowBytes = static_cast<size_t>(format.width) * 3;
        layout.pixelBytes = 3;
        layout.adaptiveFilters = true;
    }
    return layout;
}

void hostRowToPng(const ImageFormat& format, const PngLayout& layout, const uint8_t* hostRow,
                  uint8_t* pngRow) {
    const int bits = format.bitsPerPixel;
    if (!isIndexed(bits)) {
        rowToRgb(hostRow, format, pngRow);
    } else if (layout.bitDepth == bits) {
        // The layout's rowBytes leaves out any padding at the end of the host row.
        std::memcpy(pngRow, hostRow, layout.rowBytes);
    } else {
        for (uint32_t x = 0; x < format.width; ++x) {
            pngRow[x] = packedValue(hostRow, x, bits);
        }
    }
}

} // namespace xwdhost
