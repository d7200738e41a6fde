// png_layout.h: how a host image is stored in a PNG file, and its rows
// turned into PNG rows.
//
// Indexed rows of 1, 2, 4 or 8 bits become a palette image of that depth,
// or a grey image when the palette is exactly the grey ramp of that depth;
// other indexed depths are widened to 8 bits; everything else becomes
// 8-bit RGB (host rows carry no alpha).
#ifndef XWD_HOST_PNG_LAYOUT_H
#define XWD_HOST_PNG_LAYOUT_H

#include "image/image.h"

#include <cstddef>
#include <cstdint>

namespace xwdhost {

enum class PngColourType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct PngLayout {
    PngColourType colourType = PngColourType::Rgb;
    int bitDepth = 8;
    size_t rowBytes = 0;          // one row without its filter byte
    size_t pixelBytes = 1;        // the filters' distance to the left neighbour
    bool adaptiveFilters = false; // false: every row unfiltered
    Palette palette;              // palette images: 2^bitDepth entries
};

PngLayout pngLayoutFor(const ImageFormat& format);

// One host row of `format` as the PNG row of `layout` (rowBytes bytes).
void hostRowToPng(const ImageFormat& format, const PngLayout& layout, const uint8_t* hostRow,
                  uint8_t* pngRow);

} // namespace xwdhost

#endif // XWD_HOST_PNG_LAYOUT_H
