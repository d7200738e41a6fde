/*
 * Works out the image a host should receive from a dump, with libX11 as the judge of pixel values.
 * expectImage parses the bytes, has them described as an XImage and reads it with XGetPixel.
 * Header fields decide once for the whole image whether values are decoded through masks or kept
 * as palette indexes, and with that the host's bits per pixel. Each value and its colour are
 * stored at index y * width + x, where the comparison looks them up.
 */
#include "xlib_reference.h"

#include "x11_oracle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sstream>

namespace xwddiff {

namespace {

using xwdoracle::DumpHeader;

uint32_t depthMask(uint32_t depth) {
    // Shifting a 32-bit value by 32 is undefined, so depth 32 needs its own case.
    return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1u;
}

// Pixels become colours through the masks when the image is deeper than a
// palette, or when a direct visual class of 2 to 8 bits has masks to split
// them by; 1-bit images stay black and white or indexed.
bool decodedFromMasks(const DumpHeader& header) {
    if (header.pixmap_format == XYBitmap || header.pixmap_depth < 2) {
        return false;
    }
    if (header.pixmap_depth > 8) {
        return true;
    }
    const bool direct = header.visual_class == TrueColor || header.visual_class == DirectColor;
    const uint32_t masks = (header.red_mask | header.green_mask | header.blue_mask);
    // Mask bits above the depth select nothing: at depth 4 a lone mask of 0xF0 counts as no mask,
    // and the pixels stay indexes.
    return direct && (masks & depthMask(header.pixmap_depth)) != 0;
}

uint32_t hostBitsFor(const DumpHeader& header, bool fromMasks) {
    const uint32_t depth = header.pixmap_depth;
    if (fromMasks) {
        return 32;
    }
    // Depths 2 to 4 share 4-bit rows and 5 to 8 use whole bytes; the values are not rescaled to
    // fit.
    return depth == 1 ? 1 : depth <= 4 ? 4 : 8;
}

std::string layoutOf(const DumpHeader& h) {
    std::ostringstream out;
    out << "format " << h.pixmap_format << " depth " << h.pixmap_depth << " bpp "
        << h.bits_per_pixel << " byte/unit/bit/pad " << h.byte_order << "/" << h.bitmap_unit << "/"
        << h.bitmap_bit_order << "/" << h.bitmap_pad << " xoffset " << h.xoffset << " width "
        << h.pixmap_width << " bpl " << h.bytes_per_line << " class " << h.visual_class << " masks "
        << std::hex << h.red_mask << "/" << h.green_mask << "/" << h.blue_mask << std::dec
        << " ncolors " << h.ncolors;
    return out.str();
}

std::array<uint8_t, 4> indexedColour(const xwdoracle::Dump& dump, uint32_t value, bool* known) {
    const DumpHeader& header = dump.header;
    // Tested before the colour map, so a bitmap stays black and white even when the dump carries a
    // map.
    if (header.pixmap_format == XYBitmap) {
        const uint8_t level = value != 0 ? 255 : 0;
        return {level, level, level, 0};
    }
    if (!dump.colourMap.empty()) {
        if (value >= dump.colourMap.size()) {
            return {0, 0, 0, 0};
        }
        const xwdoracle::Rgb8& entry = dump.colourMap[value];
        return {entry.blue, entry.green, entry.red, 0};
    }
    if (header.visual_class == StaticColor || header.visual_class == PseudoColor) {
        *known = false;
        return {0, 0, 0, 0};
    }
    // The ramp runs over the dump's own depth: at depth 3 the values 0 to 7 spread over 0 to 255.
    const uint32_t top = depthMask(header.pixmap_depth);
    const uint8_t grey = top == 0 ? 0 : static_cast<uint8_t>(value * 255 / top);
    return {grey, grey, grey, 0};
}

// Such dumps already hold each pixel as blue, green, red and a fourth byte, the host's own order,
// so that last byte may arrive unchanged.
bool standardMasksAsStored(const DumpHeader& h) {
    const uint32_t inside = depthMask(h.pixmap_depth);
    return h.pixmap_format == ZPixmap && h.bits_per_pixel == 32 && h.byte_order == LSBFirst &&
           (h.red_mask & inside) == 0xFF0000u && (h.green_mask & inside) == 0xFF00u &&
           (h.blue_mask & inside) == 0xFFu;
}

} // namespace

std::string expectImage(const std::vector<uint8_t>& file, ExpectedImage* expected) {
    xwdoracle::Dump dump;
    std::string problem = xwdoracle::parseDump(file, &dump);
    if (!problem.empty()) {
        return problem;
    }
    const DumpHeader& header = dump.header;
    // XGetPixel reads whole units, which may reach past a row and past the
    // pixel data: what lies there is the rest of the file, then zeros.
    std::vector<char> data(file.begin() + static_cast<std::ptrdiff_t>(dump.dataOffset), file.end());
    // Has to come before describeImage is given the buffer's address, since growing the vector
    // later could move it. The xoffset share is there because rows may be read from that many bits
    // further on.
    data.resize(data.size() + 64 + header.xoffset / 8, 0);
    XImage image;
    problem = xwdoracle::describeImage(header, data.data(), &image);
    if (!problem.empty()) {
        return problem;
    }
    expected->width = header.pixmap_width;
    expected->height = header.pixmap_height;
    expected->fromMasks = decodedFromMasks(header);
    expected->hostBits = hostBitsFor(header, expected->fromMasks);
    const bool mapped = xwdoracle::mapsThroughColourMap(dump);
    // Colours looked up in the map are not the stored bytes, so a mapped image must have a zero
    // fourth byte.
    expected->fourthByteAsStored = expected->fromMasks && !mapped && standardMasksAsStored(header);
    expected->tolerance = mapped ? 0 : 1;
    expected->layout = layoutOf(header);
    expected->values.clear();
    expected->colours.clear();
    for (uint32_t y = 0; y < header.pixmap_height; ++y) {
        for (uint32_t x = 0; x < header.pixmap_width; ++x) {
            const uint32_t value =
                static_cast<uint32_t>(XGetPixel(&image, static_cast<int>(x), static_cast<int>(y)));
            expected->values.push_back(value);
            if (expected->fromMasks) {
                const std::array<uint8_t, 3> bgr = xwdoracle::hostColour(dump, value);
                expected->colours.push_back({bgr[0], bgr[1], bgr[2], 0});
            } else {
                expected->colours.push_back(indexedColour(dump, value, &expected->coloursKnown));
            }
        }
    }
    return "";
}

} // namespace xwddiff
