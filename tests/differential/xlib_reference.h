// xlib_reference.h: what a host must receive for a dump, by libX11.
//
// XInitImage and XGetPixel read every pixel value from the dump's bytes;
// the value then becomes what the host sees. Pixels that index a palette
// (depth 8 or less, not decoded from masks) keep their value, and their
// colour is the colour-map entry it indexes (black past the map's end), a
// grey ramp v * 255 / (2^depth - 1) without a map, or is left open for the
// colour classes' standard palettes. Pixels decoded from masks (deeper than
// 8 bits, or TrueColor and DirectColor with masks) have each channel
// scaled to 8 bits as (c * 255 + m / 2) / m, m the channel's maximum, or,
// for a DirectColor image deeper than 8 bits with a colour map, each
// channel's index into the map gives that entry's channel.
#ifndef XWD_TESTS_XLIB_REFERENCE_H
#define XWD_TESTS_XLIB_REFERENCE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xwddiff {

struct ExpectedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hostBits = 0; // 1, 4, 8 or 32
    bool fromMasks = false;
    bool coloursKnown = true; // false: a colour class's standard palette, not compared
    bool fourthByteAsStored = false;
    int tolerance = 1; // scaled channels may round either way; a colour map's entry is exact
    std::vector<uint32_t> values;                // every pixel's value, row by row
    std::vector<std::array<uint8_t, 4>> colours; // blue, green, red, fourth byte
    std::string layout;                          // the header's layout fields, for messages
};

// "" and the expected image, or why libX11 does not take the bytes as an
// image (then the dump is no valid case).
std::string expectImage(const std::vector<uint8_t>& file, ExpectedImage* expected);

} // namespace xwddiff

#endif // XWD_TESTS_XLIB_REFERENCE_H
