#include "load_harness.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

std::vector<uint8_t> entry(const LoadOutcome& outcome, size_t index) {
    const auto first = outcome.paletteEntries.begin() + static_cast<std::ptrdiff_t>(4 * index);
    return {first, first + 4};
}

TEST(Palette, BitmapsAlwaysGetTheOneBitGreyPalette) {
    XwdHeaderX11 header = xwdtest::x11Header(8, 1, 1, 1);
    header.pixmap_format = XWD_XY_BITMAP;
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
    header.ncolors = 2;
    const LoadOutcome outcome = xwdtest::loadBytes(
        xwdtest::x11File(header, {{0xFF80, 0x1234, 0x00FF}, {0x8000, 0x4000, 0x2000}}, Bytes{0}));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 256u * 4) << "an 8-bit image gets 256 entries";
    EXPECT_EQ(entry(outcome, 0), (std::vector<uint8_t>{0x00, 0x12, 0xFF, 0})) << "low byte dropped";
    EXPECT_EQ(entry(outcome, 1), (std::vector<uint8_t>{0x20, 0x40, 0x80, 0}));
    EXPECT_EQ(entry(outcome, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Palette, StandardPalettesByVisualClass) {
    struct Case {
        uint32_t visualClass, depth;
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
    EXPECT_EQ(entry(outcome, 15), (std::vector<uint8_t>{255, 255, 255, 0}));
}

TEST(Palette, DeepImagesGetNoPaletteEvenWithAColourMap) {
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
    header.display_type = XWD_TRUE_COLOR;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x10File(header, {}, Bytes(4, 0))).status, FLT_ERR_FORMAT);

    header.window_ncolors = 16;
    const std::vector<xwdtest::Rgb16> map(16, xwdtest::Rgb16{0xAB00, 0xCD00, 0xEF00});
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x10File(header, map, Bytes(4, 0)));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 16u * 4);
    EXPECT_EQ(entry(outcome, 15), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0}));

    XwdHeaderX10 grey = xwdtest::x10Header(8, 1, 1);
    grey.display_type = XWD_STATIC_GRAY;
    const LoadOutcome ramp = xwdtest::loadBytes(xwdtest::x10File(grey, {}, Bytes(4, 0)));
    ASSERT_EQ(ramp.status, FLT_OK);
    EXPECT_EQ(ramp.paletteEntries.size(), 2u * 4);
}

} // namespace
