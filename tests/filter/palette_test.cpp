/*
 * Checks which palette a load delivers and when it delivers none. Three sources are told apart: a
 * fixed black and white pair for bitmaps, the file's colour map, and a standard palette chosen by
 * visual class and depth when there is no map. Pixels that are themselves colours get no palette,
 * though a map in their file is still read past. Palettes are compared as bytes in blue, green,
 * red, zero order.
 */
#include "load_harness.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

// Copies the four bytes of one palette entry. The index is not checked, so it must lie within the
// palette the load delivered.
std::vector<uint8_t> entry(const LoadOutcome& outcome, size_t index) {
    const auto first = outcome.paletteEntries.begin() + static_cast<std::ptrdiff_t>(4 * index);
    return {first, first + 4};
}

TEST(Palette, BitmapsAlwaysGetTheOneBitGreyPalette) {
    XwdHeaderX11 header = xwdtest::x11Header(8, 1, 1, 1);
    header.pixmap_format = XWD_XY_BITMAP;
    // The map's red and blue must not show up: the expected pair is black and white whatever the
    // file says.
    header.ncolors = 2;
    const LoadOutcome outcome =
        xwdtest::loadBytes(xwdtest::x11File(header, {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}}, Bytes{0xF0}));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 8u);
    EXPECT_EQ(entry(outcome, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(entry(outcome, 1), (std::vector<uint8_t>{255, 255, 255, 0}));
}

TEST(Palette, ColourMapHighBytesFillTheDepthsPalette) {
    XwdHeaderX11 header = xwdtest::x11Header(1, 1);
    // The map fills only the first two of the 256 entries; entry 2 shows that what lies beyond the
    // map is zero.
    header.ncolors = 2;
    const LoadOutcome outcome = xwdtest::loadBytes(
        xwdtest::x11File(header, {{0xFF80, 0x1234, 0x00FF}, {0x8000, 0x4000, 0x2000}}, Bytes{0}));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 256u * 4) << "an 8-bit image gets 256 entries";
    // 0xFF80 gives red 0xFF, 0x1234 gives green 0x12 and 0x00FF gives blue 0; the palette stores
    // them in the opposite order.
    EXPECT_EQ(entry(outcome, 0), (std::vector<uint8_t>{0x00, 0x12, 0xFF, 0})) << "low byte dropped";
    EXPECT_EQ(entry(outcome, 1), (std::vector<uint8_t>{0x20, 0x40, 0x80, 0}));
    EXPECT_EQ(entry(outcome, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Palette, StandardPalettesByVisualClass) {
    struct Case {
        uint32_t visualClass, depth;
        // Expected palette length. 0 means that the load succeeds without a palette, as for true
        // colour and for 9, which is no visual class.
        size_t entries;
    };
    const Case cases[] = {{XWD_STATIC_GRAY, 4, 16},   {XWD_GRAY_SCALE, 8, 256},
                          {XWD_PSEUDO_COLOR, 8, 256}, {XWD_STATIC_COLOR, 1, 2},
                          {XWD_TRUE_COLOR, 8, 0},     {9, 8, 0}};
    for (const Case& c : cases) {
        XwdHeaderX11 header = xwdtest::x11Header(8, 1, c.depth, 8);
        header.visual_class = c.visualClass;
        const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(8, 0)));
        EXPECT_EQ(outcome.status, FLT_OK) << "class " << c.visualClass;
        EXPECT_EQ(outcome.paletteEntries.size(), c.entries * 4) << "class " << c.visualClass;
    }
    // A grey 4-bit ramp ends at white.
    XwdHeaderX11 grey = xwdtest::x11Header(8, 1, 4, 8);
    grey.visual_class = XWD_STATIC_GRAY;
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(grey, {}, Bytes(8, 0)));
    // The last value of the 4-bit ramp is 15 * 255 / 15 = 255.
    EXPECT_EQ(entry(outcome, 15), (std::vector<uint8_t>{255, 255, 255, 0}));
}

// Depths between the host's 1, 4 and 8 bits reach it in the next larger
// rows; without a colour map their palette is the ramp or the colour
// palette of their own depth, in a palette of the row depth.
TEST(Palette, DepthsBetweenHostDepthsGetPalettesOfTheirOwnDepth) {
    for (uint32_t depth : {2u, 3u, 5u, 6u, 7u}) {
        const uint32_t hostBits = depth <= 4 ? 4 : 8;
        // The highest pixel value at the image's own depth, such as 7 at depth 3, where the
        // palette has the 16 entries of a 4-bit row. Entries above it are not compared.
        const uint32_t top = (1u << depth) - 1;
        XwdHeaderX11 header = xwdtest::x11Header(8, 1, depth, 8);
        header.visual_class = XWD_GRAY_SCALE;
        LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(8, 0)));
        ASSERT_EQ(outcome.status, FLT_OK) << "depth " << depth;
        EXPECT_EQ(outcome.info.bitsPerPixel, static_cast<int32_t>(hostBits));
        ASSERT_EQ(outcome.paletteEntries.size(), (size_t{1} << hostBits) * 4);
        for (uint32_t v = 0; v <= top; ++v) {
            // The ramp truncates: at depth 3, value 2 gives 510 / 7 = 72, although 72.86 would
            // round to 73.
            const uint8_t grey = static_cast<uint8_t>(v * 255 / top);
            EXPECT_EQ(entry(outcome, v), (std::vector<uint8_t>{grey, grey, grey, 0}))
                << "depth " << depth << " grey " << v;
        }

        header.visual_class = XWD_PSEUDO_COLOR;
        outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(8, 0)));
        ASSERT_EQ(outcome.status, FLT_OK) << "depth " << depth;
        EXPECT_EQ(entry(outcome, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
        // Two bits cannot cover three channels, so depth 2 is left out here.
        if (depth >= 3) { // every channel has a bit: the last value is white
            EXPECT_EQ(entry(outcome, top), (std::vector<uint8_t>{255, 255, 255, 0}));
        }

        // The same image with a colour map: its entries replace the standard palette, but the
        // length still follows the row depth.
        header.ncolors = 3;
        outcome = xwdtest::loadBytes(xwdtest::x11File(
            header, {{0x1100, 0x2200, 0x3300}, {0, 0, 0}, {0xFF00, 0, 0}}, Bytes(8, 0)));
        ASSERT_EQ(outcome.status, FLT_OK) << "depth " << depth;
        ASSERT_EQ(outcome.paletteEntries.size(), (size_t{1} << hostBits) * 4);
        EXPECT_EQ(entry(outcome, 0), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0}));
        EXPECT_EQ(entry(outcome, 2), (std::vector<uint8_t>{0, 0, 0xFF, 0}));
    }
}

TEST(Palette, TrueColorOfEightBitsOrLessIsColoursWithoutPalette) {
    XwdHeaderX11 header = xwdtest::x11Header(2, 1, 8, 8);
    header.visual_class = XWD_TRUE_COLOR;
    // The masks split a byte into 3 bits of red at the top, 3 of green and 2 of blue.
    header.red_mask = 0xE0;
    header.green_mask = 0x1C;
    header.blue_mask = 0x03;
    header.ncolors = 8; // as servers write it: one entry per channel level
    // The map's colour appears in no expected pixel, so using it by mistake would show.
    const std::vector<xwdtest::Rgb16> map(8, xwdtest::Rgb16{0x1000, 0x2000, 0x3000});
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, map, Bytes{0xE0, 0}));
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.info.bitsPerPixel, 32);
    EXPECT_EQ(outcome.palette, 0u);
    // 0xE0 sets all three red bits, 7 of 7, so red is 255 and lands in the third byte; the second
    // pixel is 0, black.
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0, 0, 255, 0, 0, 0, 0, 0}));
}

// A deep image's colour map is no palette: any length the file holds is
// skipped, and one that runs past the end of the file still fails.
TEST(Palette, DeepColourMapsOfAnyLengthAreSkipped) {
    // All three lengths exceed the 256 entries a palette may have.
    for (uint32_t colours : {257u, 1024u, 5000u}) {
        XwdHeaderX11 header = xwdtest::x11Header(1, 1, 30, 32);
        header.red_mask = 0x3FF00000;
        header.green_mask = 0xFFC00;
        header.blue_mask = 0x3FF;
        header.ncolors = colours;
        const std::vector<xwdtest::Rgb16> map(colours, xwdtest::Rgb16{1, 2, 3});
        LoadOutcome outcome =
            xwdtest::loadBytes(xwdtest::x11File(header, map, Bytes{0xFF, 0x03, 0, 0}));
        EXPECT_EQ(outcome.status, FLT_OK) << colours << " colours";
        EXPECT_EQ(outcome.palette, 0u);
        // The pixel bytes FF 03 00 00, low byte first, are 0x3FF, which is blue 1023 of 1023.
        // Skipping the map by a wrong length would take the pixel from elsewhere.
        EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{255, 0, 0, 0}));

        // With one entry gone and no pixels after it, the file ends 12 bytes before the declared
        // map does.
        const std::vector<xwdtest::Rgb16> shortMap(colours - 1, xwdtest::Rgb16{1, 2, 3});
        outcome = xwdtest::loadBytes(xwdtest::x11File(header, shortMap, {}));
        EXPECT_EQ(outcome.status, FLT_ERR_READ) << colours << " colours, one missing";
        EXPECT_TRUE(outcome.rows.empty());
    }
    XwdHeaderX11 header = xwdtest::x11Header(1, 1, 30, 32);
    header.ncolors = 0xFFFFFFFFu; // 48 GiB of map: nothing is allocated for it
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(4, 0))).status, FLT_ERR_READ);
}

TEST(Palette, DeepImagesGetNoPaletteEvenWithAColourMap) {
    // Three colours are well within the palette limit, so it is the depth that rules a palette
    // out, not the count.
    for (uint32_t colours : {0u, 3u}) {
        XwdHeaderX11 header = xwdtest::x11Header(1, 1, 24, 32);
        header.ncolors = colours;
        const std::vector<xwdtest::Rgb16> map(colours, xwdtest::Rgb16{0x100, 0x200, 0x300});
        const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, map, Bytes(4, 0)));
        EXPECT_EQ(outcome.status, FLT_OK) << colours << " colours";
        EXPECT_EQ(outcome.palette, 0u);
        EXPECT_EQ(outcome.rows.size(), 1u);
    }
}

TEST(Palette, X10ColourMapOrDisplayType) {
    XwdHeaderX10 header = xwdtest::x10Header(8, 1, 4);
    // Without a colour map, true colour in an X10 file has no standard palette to fall back on and
    // the load fails, where the same class in an 8-bit X11 file loads with no palette.
    header.display_type = XWD_TRUE_COLOR;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x10File(header, {}, Bytes(4, 0))).status, FLT_ERR_FORMAT);

    // The same header now loads, because the map supplies the colours and the display type is no
    // longer needed.
    header.window_ncolors = 16;
    const std::vector<xwdtest::Rgb16> map(16, xwdtest::Rgb16{0xAB00, 0xCD00, 0xEF00});
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x10File(header, map, Bytes(4, 0)));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 16u * 4);
    EXPECT_EQ(entry(outcome, 15), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0}));

    XwdHeaderX10 grey = xwdtest::x10Header(8, 1, 1);
    grey.display_type = XWD_STATIC_GRAY;
    // Eight pixels of one plane fill one byte, padded to a 4-byte row.
    const LoadOutcome ramp = xwdtest::loadBytes(xwdtest::x10File(grey, {}, Bytes(4, 0)));
    ASSERT_EQ(ramp.status, FLT_OK);
    EXPECT_EQ(ramp.paletteEntries.size(), 2u * 4);
}

} // namespace
