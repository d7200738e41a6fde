// Stored rows read by the X11 image format: bitmap data by unit and bit
// order, 4-bit pixels by nibble order, wider pixels by byte order alone.
#include "load_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

// One stored row and the host row it must become. The header is built from width, depth and bits
// per pixel, then adjusted by change, which may be empty. Host rows are whole 4-byte units, so
// expected carries zeros after the last pixel.
struct RowCase {
    const char* name;
    uint32_t width, depth, bitsPerPixel;
    std::function<void(XwdHeaderX11&)> change;
    Bytes stored;   // one stored row
    Bytes expected; // the host row, padding included
};

void runRowCase(const RowCase& c) {
    XwdHeaderX11 header = xwdtest::x11Header(c.width, 1, c.depth, c.bitsPerPixel);
    // The stored length sets bytes_per_line, so a case adds row padding simply by listing more
    // bytes.
    header.bytes_per_line = static_cast<uint32_t>(c.stored.size());
    // Grey keeps shallow pixels as palette indices, while pixels above 8 bits are colours. This
    // comes before change so that a case can still choose TrueColor or DirectColor at 8 bits or
    // less.
    header.visual_class = c.depth > 8 ? XWD_TRUE_COLOR : XWD_STATIC_GRAY;
    // Tables pass nullptr for no change, and calling an empty std::function would throw.
    if (c.change) {
        c.change(header);
    }
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, c.stored));
    // A failed ASSERT leaves only this function, so the remaining cases of the table still run.
    ASSERT_EQ(outcome.status, FLT_OK) << c.name;
    ASSERT_EQ(outcome.rows.size(), 1u) << c.name;
    EXPECT_EQ(outcome.rows[0].bytes, c.expected) << c.name;
}

// These two set the byte order alone; the bit order stays MSBFirst, as x11Header gives it.
auto lsbBytes = [](XwdHeaderX11& h) { h.byte_order = XWD_LSB_FIRST; };
auto msbBytes = [](XwdHeaderX11& h) { h.byte_order = XWD_MSB_FIRST; };

// The cases follow two rules. When byte order and bit order differ, the bytes of each unit are
// reversed, which changes nothing at unit 8; then, for LSBFirst bits, the bits within each byte
// are reversed. Pixel 0 ends up in the top bit of byte 0, and bits past the width are cleared.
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
             // Byte and bit order agree, so the bytes keep their places and only the bits turn:
             // 0x01 becomes 0x80 and 0x02 becomes 0x40.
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
             // The same stored bytes with the byte order turned: the unit becomes 08 04 02 01, and
             // reversing the bits of each byte gives 10 20 40 80.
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
             // The header still has LSBFirst bytes and MSBFirst bits, so pairs are swapped but no
             // bits are reversed.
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
             // Depth 1 is read alike in both formats: LSBFirst 0x03 sets pixels 0 and 1, giving
             // 0xC0.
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

// Stored pixels are cut to their low depth bits and packed into host pixels of 1, 4 or 8 bits,
// first pixel highest. With 4-bit storage the byte order decides which nibble comes first. At
// depth 3, the nibbles 1, F, 3 become 1, 7, 3 and pack to 0x17 0x30.
TEST(StoredRows, SmallPixelsFollowByteOrder) {
    // Storage wider than the depth is assembled by byte order first: 0x1F 0x01 as LSBFirst is
    // 0x011F, whose low 5 bits are 0x1F. At depth 1, eight stored bytes 1, 0, 1, 1, 0, 0, 0, 1
    // shrink to the single byte 0xB1.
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
        {"depth 3 in 4-bit pixels: 4-bit host pixels, bits above the depth cleared",
         3,
         3,
         4,
         msbBytes,
         {0x1F, 0x30},
         {0x17, 0x30, 0, 0}},
        {"depth 2 in 8-bit pixels: 4-bit host pixels",
         3,
         2,
         8,
         nullptr,
         {0x01, 0x07, 0xFE},
         {0x13, 0x20, 0, 0}},
        {"depth 6 in 8-bit pixels: 8-bit host pixels, bits above the depth cleared",
         3,
         6,
         8,
         nullptr,
         {0x01, 0xFF, 0x40},
         {0x01, 0x3F, 0x00, 0}},
        {"depth 5 in 16-bit LSB pixels",
         2,
         5,
         16,
         lsbBytes,
         {0x1F, 0x01, 0x20, 0},
         {0x1F, 0x00, 0, 0}},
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

// A channel is cut out by its mask, scaled to 0-255 with rounding and written as blue, green, red,
// zero. The first case differs: 32-bit LSBFirst pixels with standard masks already have the host
// layout, so their fourth bytes, 4 and 8, come through unchanged.
TEST(StoredRows, DeepPixelsBecomeBlueGreenRedZero) {
    auto rgb565 = [](XwdHeaderX11& h) {
        // Red has 5 bits, green 6 and blue 5. Stored LSBFirst, 0x00 0xF8 is 0xF800, full red.
        h.red_mask = 0xF800;
        h.green_mask = 0x07E0;
        h.blue_mask = 0x001F;
    };
    // Adds MSBFirst to the same masks, so 0x04 0x00 reads as 0x0400, which is green 32.
    auto rgb565Msb = [rgb565](XwdHeaderX11& h) {
        rgb565(h);
        h.byte_order = XWD_MSB_FIRST;
    };
    auto bgrMasks = [](XwdHeaderX11& h) {
        // Red sits in the low byte, the mirror of the standard masks, so the three stored bytes
        // come out reversed.
        h.red_mask = 0xFF;
        h.green_mask = 0xFF00;
        h.blue_mask = 0xFF0000;
    };
    auto rgb555Msb = [](XwdHeaderX11& h) {
        h.byte_order = XWD_MSB_FIRST;
        // Five bits a channel, with bit 15 unused. 0x0010 is blue 16, and 16 * 255 / 31 = 131.6
        // rounds to 132.
        h.red_mask = 0x7C00;
        h.green_mask = 0x03E0;
        h.blue_mask = 0x001F;
    };
    auto tenBit = [](XwdHeaderX11& h) {
        // Ten bits a channel. The stored bytes FF 03 00 3F are 0x3F0003FF: blue 1023 gives 255,
        // green is 0, and red 1008 * 255 / 1023 = 251.3 gives 251.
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
        {"8-bit TrueColor 3-3-2: colours from the masks",
         2,
         8,
         8,
         [](XwdHeaderX11& h) {
             // 0x4A is 010 010 10 in binary: red and green are 2 * 255 / 7 = 72.9, rounded to 73,
             // and blue is 2 * 255 / 3 = 170.
             h.visual_class = XWD_TRUE_COLOR;
             h.red_mask = 0xE0;
             h.green_mask = 0x1C;
             h.blue_mask = 0x03;
         },
         {0xFF, 0x4A},
         {255, 255, 255, 0, 170, 73, 73, 0}}, // red 2 of 7, green 2 of 7, blue 2 of 3
        {"3-bit DirectColor in 4-bit MSBFirst pixels",
         2,
         3,
         4,
         [](XwdHeaderX11& h) {
             h.byte_order = XWD_MSB_FIRST;
             h.visual_class = XWD_DIRECT_COLOR;
             h.red_mask = 4;
             h.green_mask = 2;
             h.blue_mask = 1;
         },
         {0x4B},
         {0, 0, 255, 0, 255, 255, 0, 0}}, // red; then 3 (the 8 above the depth dropped): cyan
    };
    for (const RowCase& c : cases) {
        runRowCase(c);
    }
}

// Fields that pass on their own can still describe a row that cannot be read. The load has to
// notice before row 0 reaches the callback, and report a format error.
TEST(StoredRows, LayoutsNoRuleReadsAreRefusedBeforeTheFirstRow) {
    struct Case {
        const char* name;
        std::function<void(XwdHeaderX11&)> change;
    };
    const Case cases[] = {
        {"bitmap units of 24 bits to swap",
         [](XwdHeaderX11& h) {
             h.pixmap_depth = 1;
             h.bits_per_pixel = 1;
             h.byte_order = XWD_MSB_FIRST;
             h.bitmap_bit_order = XWD_LSB_FIRST;
             // Byte and bit order differ, so whole units would have to be reversed, and 24 is none
             // of the unit sizes 8, 16 and 32.
             h.bitmap_unit = 24;
         }},
        {"bitmap pixels that begin past the row",
         [](XwdHeaderX11& h) {
             h.pixmap_depth = 1;
             h.bits_per_pixel = 1;
             h.bytes_per_line = 1;
             // The row has 8 bits, so even the first pixel, at bit 40, lies outside it.
             h.xoffset = 40;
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
             // Four 32-bit pixels fit in 16 bytes, so the row length gives no reason for refusal;
             // the masks do.
             h.bytes_per_line = 16;
         }},
        {"XYBitmap of depth 8", [](XwdHeaderX11& h) { h.pixmap_format = XWD_XY_BITMAP; }},
    };
    for (const Case& c : cases) {
        XwdHeaderX11 header = xwdtest::x11Header(4, 2);
        header.visual_class = XWD_STATIC_GRAY;
        c.change(header);
        // 64 bytes are more than the two rows declare in these cases, so a short file cannot
        // explain the failure.
        const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(64, 0)));
        EXPECT_EQ(outcome.status, FLT_ERR_FORMAT) << c.name;
        EXPECT_TRUE(outcome.rows.empty()) << c.name;
    }
    // byte_order 0 is never byte swapped, whatever the unit and pad say.
    XwdHeaderX11 header = xwdtest::x11Header(4, 1);
    // This header holds 8-bit pixels, for which unit and pad play no part.
    header.bitmap_unit = 16;
    header.bitmap_pad = 32;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes{1, 2, 3, 4})).status, FLT_OK);
}

// Every unit with every pad, in both byte orders: pixels other than bitmap
// data never depend on the unit, bitmap data only where byte and bit
// order differ. (MSBFirst unit 16 pad 32 was once refused: the pad's
// excess over the unit was taken unsigned.)
TEST(StoredRows, EveryUnitAndPadIsRead) {
    for (uint32_t unit : {8u, 16u, 32u}) {
        for (uint32_t pad : {8u, 16u, 32u}) {
            // The string has to outlive both runRowCase calls below, since RowCase keeps only a
            // pointer to its characters.
            const std::string name = "unit " + std::to_string(unit) + " pad " + std::to_string(pad);
            auto layout = [unit, pad](XwdHeaderX11& h) {
                h.byte_order = XWD_MSB_FIRST;
                h.bitmap_unit = unit;
                h.bitmap_pad = pad;
            };
            // The fourth stored byte is padding after three pixels and is zero in the host row.
            runRowCase({name.c_str(), 3, 8, 8, layout, {1, 2, 3, 4}, {1, 2, 3, 0}});
            // All three forms encode the same host row, 01 80 40 20. Reversing the bits of each
            // byte gives 80 01 02 04, which is stored as it stands for unit 8, in swapped pairs
            // for 16 and fully reversed for 32.
            const Bytes swappedUnit = unit == 8    ? Bytes{0x80, 0x01, 0x02, 0x04}
                                      : unit == 16 ? Bytes{0x01, 0x80, 0x04, 0x02}
                                                   : Bytes{0x04, 0x02, 0x01, 0x80};
            auto lsbBits = [layout](XwdHeaderX11& h) {
                layout(h);
                h.bitmap_bit_order = XWD_LSB_FIRST;
            };
            runRowCase({name.c_str(), 32, 1, 1, lsbBits, swappedUnit, {0x01, 0x80, 0x40, 0x20}});
        }
    }
}

// xoffset counts the bits of bitmap data to skip before pixel 0, taken in pixel order. Skipping 3
// bits of 0x1F 0xE0 leaves five ones from the first byte and three from the second, 0xFF.
TEST(StoredRows, BitmapRowsStartAtTheXoffset) {
    const RowCase cases[] = {
        {"xoffset 3",
         8,
         1,
         1,
         [](XwdHeaderX11& h) { h.xoffset = 3; },
         {0x1F, 0xE0},
         {0xFF, 0, 0, 0}},
        {"xoffset 12 with 32-bit LSBFirst units",
         4,
         1,
         1,
         [](XwdHeaderX11& h) {
             // Bits 12 to 15 are the upper half of byte 1, lowest first. 0x50 has bits 4 and 6
             // set, which reads as 1, 0, 1, 0 and gives 0xA0.
             h.xoffset = 12;
             h.bitmap_unit = 32;
             h.bitmap_pad = 32;
             h.bitmap_bit_order = XWD_LSB_FIRST;
         },
         {0x00, 0x50, 0x00, 0x00},
         {0xA0, 0, 0, 0}},
        {"8-bit pixels ignore it",
         2,
         8,
         8,
         [](XwdHeaderX11& h) { h.xoffset = 8; },
         {7, 9},
         {7, 9, 0, 0}},
    };
    for (const RowCase& c : cases) {
        runRowCase(c);
    }
}

// A pad below the unit lets a row's last unit reach into the next row (or
// past the pixel data): the pixels in it are read from there, as XGetPixel
// reads them, and past the end of the file as zeros.
TEST(StoredRows, LastUnitReachesIntoTheNextRow) {
    XwdHeaderX11 header = xwdtest::x11Header(9, 2, 1, 1);
    header.bitmap_unit = 32;
    header.bitmap_pad = 8;
    header.byte_order = XWD_LSB_FIRST;
    header.bitmap_bit_order = XWD_MSB_FIRST;
    // Two bytes are enough for 9 pixels at pad 8, yet a unit takes 4, twice the row length.
    header.bytes_per_line = 2;
    header.visual_class = XWD_STATIC_GRAY;
    // A unit of LSBFirst bytes holds its first pixels in its last byte: row
    // 0's unit is bytes 0-3, and its pixels 0-8 are byte 3 and bit 7 of
    // byte 2, both in row 1. Row 1's unit, bytes 2-5, has them past the end.
    const Bytes pixels = {0xFF, 0xFF, 0x80, 0x80};
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, pixels));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.rows.size(), 2u);
    // Row 0's own 0xFF bytes hold pixels 16 to 31 of the unit, past the width of 9, so none of
    // them may appear.
    EXPECT_EQ(outcome.rows[0].bytes, (Bytes{0x80, 0x80, 0, 0}));
    // The load still succeeds because row 1's own two bytes are in the file; only the part of the
    // unit beyond them is filled with zeros. A row cut short itself is a read error.
    EXPECT_EQ(outcome.rows[1].bytes, (Bytes{0x00, 0x00, 0, 0}));
}

// X10 rows skip the conversions that X11 rows go through. Five 8-bit pixels pad to 8 bytes, so
// three rows take the 24 bytes 0 to 23, and row 1 arrives as 8 to 15 with its padding bytes 13 to
// 15 uncleared.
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
