// Stored rows read by the X11 image format: bitmap data by unit and bit
// order, 4-bit pixels by nibble order, wider pixels by byte order alone.
#include "load_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

struct RowCase {
    const char* name;
    uint32_t width, depth, bitsPerPixel;
    std::function<void(XwdHeaderX11&)> change;
    Bytes stored;   // one stored row
    Bytes expected; // the host row, padding included
};

void runRowCase(const RowCase& c) {
    XwdHeaderX11 header = xwdtest::x11Header(c.width, 1, c.depth, c.bitsPerPixel);
    header.bytes_per_line = static_cast<uint32_t>(c.stored.size());
    header.visual_class = c.depth > 8 ? XWD_TRUE_COLOR : XWD_STATIC_GRAY;
    if (c.change) {
        c.change(header);
    }
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, c.stored));
    ASSERT_EQ(outcome.status, FLT_OK) << c.name;
    ASSERT_EQ(outcome.rows.size(), 1u) << c.name;
    EXPECT_EQ(outcome.rows[0].bytes, c.expected) << c.name;
}

auto lsbBytes = [](XwdHeaderX11& h) { h.byte_order = XWD_LSB_FIRST; };
auto msbBytes = [](XwdHeaderX11& h) { h.byte_order = XWD_MSB_FIRST; };

TEST(StoredRows, BitmapDataFollowsUnitAndBitOrder) {
    const RowCase cases[] = {
        {"MSB bits, unit 8: as stored", 16, 1, 1, nullptr, {0x80, 0x01}, {0x80, 0x01, 0, 0}},
        {"LSB bits, unit 8: bits reversed",
         16,
         1,
         1,
         [](XwdHeaderX11& h) { h.bitmap_bit_order = XWD_LSB_FIRST; },
         {0x01, 0x80},
         {0x80, 0x01, 0, 0}},
        {"LSB bytes and bits, unit 32 (x86 servers)",
         32,
         1,
         1,
         [](XwdHeaderX11& h) {
             h.bitmap_unit = 32;
             h.bitmap_pad = 32;
             h.bitmap_bit_order = XWD_LSB_FIRST;
         },
         {0x01, 0x02, 0x04, 0x08},
         {0x80, 0x40, 0x20, 0x10}},
        {"MSB bytes, LSB bits, unit 32: units reversed then bits",
         32,
         1,
         1,
         [](XwdHeaderX11& h) {
             h.byte_order = XWD_MSB_FIRST;
             h.bitmap_unit = 32;
             h.bitmap_pad = 32;
             h.bitmap_bit_order = XWD_LSB_FIRST;
         },
         {0x01, 0x02, 0x04, 0x08},
         {0x10, 0x20, 0x40, 0x80}},
        {"LSB bytes, MSB bits, unit 16: pairs swapped",
         32,
         1,
         1,
         [](XwdHeaderX11& h) {
             h.bitmap_unit = 16;
             h.bitmap_pad = 16;
         },
         {0x01, 0x02, 0x03, 0x04},
         {0x02, 0x01, 0x04, 0x03}},
        {"MSB bytes, unit 8: never swapped", 16, 1, 1, msbBytes, {0x12, 0x34}, {0x12, 0x34, 0, 0}},
        {"bits past the width cleared", 3, 1, 1, nullptr, {0xFF}, {0xE0, 0, 0, 0}},
        {"XYBitmap as bitmap data",
         8,
         1,
         1,
         [](XwdHeaderX11& h) {
             h.pixmap_format = XWD_XY_BITMAP;
             h.bitmap_bit_order = XWD_LSB_FIRST;
         },
         {0x03},
         {0xC0, 0, 0, 0}},
    };
    for (const RowCase& c : cases) {
        runRowCase(c);
    }
}

TEST(StoredRows, SmallPixelsFollowByteOrder) {
    const RowCase cases[] = {
        {"4-bit MSBFirst: high nibble first", 3, 4, 4, msbBytes, {0x12, 0x34}, {0x12, 0x30, 0, 0}},
        {"4-bit LSBFirst: low nibble first", 3, 4, 4, lsbBytes, {0x12, 0x34}, {0x21, 0x40, 0, 0}},
        {"8-bit: each byte a pixel, bit order ignored",
         3,
         8,
         8,
         [](XwdHeaderX11& h) { h.bitmap_bit_order = XWD_LSB_FIRST; },
         {0x01, 0x02, 0x80},
         {0x01, 0x02, 0x80, 0}},
        {"depth 4 in 8-bit pixels is packed",
         3,
         4,
         8,
         nullptr,
         {0x01, 0x0F, 0x1A},
         {0x1F, 0xA0, 0, 0}},
        {"depth 1 in 8-bit pixels",
         9,
         1,
         8,
         nullptr,
         {1, 0, 1, 1, 0, 0, 0, 1, 1},
         {0xB1, 0x80, 0, 0}},
        {"depth 8 in 16-bit MSB pixels",
         2,
         8,
         16,
         msbBytes,
         {0x12, 0x34, 0xAB, 0xCD},
         {0x34, 0xCD, 0, 0}},
    };
    for (const RowCase& c : cases) {
        runRowCase(c);
    }
}

TEST(StoredRows, DeepPixelsBecomeBlueGreenRedZero) {
    auto rgb565 = [](XwdHeaderX11& h) {
        h.red_mask = 0xF800;
        h.green_mask = 0x07E0;
        h.blue_mask = 0x001F;
    };
    auto rgb565Msb = [rgb565](XwdHeaderX11& h) {
        rgb565(h);
        h.byte_order = XWD_MSB_FIRST;
    };
    auto bgrMasks = [](XwdHeaderX11& h) {
        h.red_mask = 0xFF;
        h.green_mask = 0xFF00;
        h.blue_mask = 0xFF0000;
    };
    auto rgb555Msb = [](XwdHeaderX11& h) {
        h.byte_order = XWD_MSB_FIRST;
        h.red_mask = 0x7C00;
        h.green_mask = 0x03E0;
        h.blue_mask = 0x001F;
    };
    auto tenBit = [](XwdHeaderX11& h) {
        h.red_mask = 0x3FF00000;
        h.green_mask = 0x000FFC00;
        h.blue_mask = 0x000003FF;
    };
    const RowCase cases[] = {
        {"32-bit LSBFirst standard masks: as stored",
         2,
         24,
         32,
         nullptr,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"32-bit MSBFirst", 1, 24, 32, msbBytes, {0x00, 0x11, 0x22, 0x33}, {0x33, 0x22, 0x11, 0}},
        {"32-bit LSBFirst padded row: padding never reaches the host",
         1,
         24,
         32,
         nullptr,
         {0x10, 0x20, 0x30, 0, 0xEE, 0xEE, 0xEE, 0xEE},
         {0x10, 0x20, 0x30, 0}},
        {"24-bit MSBFirst",
         2,
         24,
         24,
         msbBytes,
         {0xAA, 0xBB, 0xCC, 0x11, 0x22, 0x33},
         {0xCC, 0xBB, 0xAA, 0, 0x33, 0x22, 0x11, 0}},
        {"24-bit LSBFirst", 1, 24, 24, lsbBytes, {0xAA, 0xBB, 0xCC}, {0xAA, 0xBB, 0xCC, 0}},
        {"24-bit blue in the high byte",
         1,
         24,
         24,
         bgrMasks,
         {0x01, 0x02, 0x03},
         {0x03, 0x02, 0x01, 0}},
        {"16-bit 565 LSBFirst white and red",
         2,
         16,
         16,
         rgb565,
         {0xFF, 0xFF, 0x00, 0xF8},
         {255, 255, 255, 0, 0, 0, 255, 0}},
        {"16-bit 565 MSBFirst mid green",
         1,
         16,
         16,
         rgb565Msb,
         {0x04, 0x00},
         {0, 130, 0, 0}}, // green 32 of 63: 32 * 255 / 63 = 129.5, rounded
        {"15-bit MSBFirst blue 16 of 31", 1, 15, 16, rgb555Msb, {0x00, 0x10}, {132, 0, 0, 0}},
        {"30-bit channels are scaled",
         1,
         30,
         32,
         tenBit,
         {0xFF, 0x03, 0x00, 0x3FF >> 4},
         {255, 0, 251, 0}}, // red 1008 of 1023
    };
    for (const RowCase& c : cases) {
        runRowCase(c);
    }
}

TEST(StoredRows, LayoutsNoRuleReadsAreRefusedBeforeTheFirstRow) {
    struct Case {
        const char* name;
        std::function<void(XwdHeaderX11&)> change;
    };
    const Case cases[] = {
        {"MSBFirst unit 16 pad 32",
         [](XwdHeaderX11& h) {
             h.byte_order = XWD_MSB_FIRST;
             h.bitmap_unit = 16;
             h.bitmap_pad = 32;
         }},
        {"MSBFirst unit 24",
         [](XwdHeaderX11& h) {
             h.byte_order = XWD_MSB_FIRST;
             h.bitmap_unit = 24;
         }},
        {"12 bits per pixel", [](XwdHeaderX11& h) { h.bits_per_pixel = 12; }},
        {"bits per pixel below depth", [](XwdHeaderX11& h) { h.pixmap_depth = 16; }},
        {"depth 0", [](XwdHeaderX11& h) { h.pixmap_depth = 0; }},
        {"depth 33",
         [](XwdHeaderX11& h) {
             h.pixmap_depth = 33;
             h.bits_per_pixel = 32;
         }},
        {"row shorter than the width needs", [](XwdHeaderX11& h) { h.bytes_per_line = 3; }},
        {"deep pixels without masks",
         [](XwdHeaderX11& h) {
             h.pixmap_depth = 24;
             h.bits_per_pixel = 32;
             h.bytes_per_line = 16;
         }},
        {"XYBitmap of depth 8", [](XwdHeaderX11& h) { h.pixmap_format = XWD_XY_BITMAP; }},
    };
    for (const Case& c : cases) {
        XwdHeaderX11 header = xwdtest::x11Header(4, 2);
        header.visual_class = XWD_STATIC_GRAY;
        c.change(header);
        const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(64, 0)));
        EXPECT_EQ(outcome.status, FLT_ERR_FORMAT) << c.name;
        EXPECT_TRUE(outcome.rows.empty()) << c.name;
    }
    // byte_order 0 is never byte swapped, whatever the unit and pad say.
    XwdHeaderX11 header = xwdtest::x11Header(4, 1);
    header.bitmap_unit = 16;
    header.bitmap_pad = 32;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes{1, 2, 3, 4})).status, FLT_OK);
}

TEST(StoredRows, X10RowsAreHandedOverAsStored) {
    XwdHeaderX10 header = xwdtest::x10Header(5, 3, 8);
    header.window_ncolors = 2;
    Bytes pixels;
    for (uint8_t i = 0; i < 24; ++i) {
        pixels.push_back(i);
    }
    const LoadOutcome outcome =
        xwdtest::loadBytes(xwdtest::x10File(header, {{0, 0, 0}, {1, 1, 1}}, pixels));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.rows.size(), 3u);
    EXPECT_EQ(outcome.rows[2].flags, 0x2Bu);
    EXPECT_EQ(outcome.rows[1].bytes, (Bytes{8, 9, 10, 11, 12, 13, 14, 15}));
}

} // namespace
