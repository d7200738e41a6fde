#include "load_harness.h"

#include "decode/plane_combine.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

Bytes combine(uint32_t planes, std::vector<Bytes> rows, size_t packedLength) {
    std::vector<const uint8_t*> pointers;
    pointers.reserve(rows.size());
    for (const Bytes& row : rows) {
        pointers.push_back(row.data());
    }
    Bytes packed(packedLength, 0xEE);
    EXPECT_EQ(combinePlanes(planes, packed.data(), packed.size(), pointers.data(), rows[0].size()),
              FLT_OK);
    return packed;
}

TEST(CombinePlanes, FirstPlaneIsTheLeastSignificantBit) {
    EXPECT_EQ(combine(2, {{0xF0, 0, 0, 0}, {0xCC, 0, 0, 0}}, 8),
              (Bytes{0xF5, 0xA0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(combine(1, {{0x12, 0x34, 0x56, 0x78}}, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(combine(3, {{0x80, 0, 0, 0}, {0x40, 0, 0, 0}, {0xC0, 0, 0, 0}}, 4),
              (Bytes{0xB8, 0, 0, 0}));
    // Eight planes give one byte a pixel; plane 7 is the top bit.
    std::vector<Bytes> eight(8, Bytes{0, 0, 0, 0});
    eight[7][0] = 0x80;
    eight[0][0] = 0x01;
    EXPECT_EQ(combine(8, eight, 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0x01}));
}

TEST(CombinePlanes, StopsWhenThePackedRowIsFull) {
    // Four 4-bit pixels fill two bytes; the rest of the plane row is not used.
    EXPECT_EQ(combine(4, {{0xFF}, {0xFF}, {0xFF}, {0xFF}}, 2), (Bytes{0xFF, 0xFF}));
    // Three planes into two bytes: the sixth pixel is cut after its first bit.
    EXPECT_EQ(combine(3, {{0xFF}, {0xFF}, {0xFF}}, 2), (Bytes{0xFF, 0xFF}));
}

TEST(CombinePlanes, MissingBuffersAreArgumentErrors) {
    uint8_t packed[4];
    const uint8_t row[4] = {};
    const uint8_t* rows[1] = {row};
    EXPECT_EQ(combinePlanes(1, nullptr, 4, rows, 4), FLT_ERR_ARGUMENT);
    EXPECT_EQ(combinePlanes(1, packed, 4, nullptr, 4), FLT_ERR_ARGUMENT);
}

TEST(PlaneFiles, X10PlanesAreReadAtTheirPositions) {
    // 4 rows, width 8, 2 planes: plane 1's row 0 lies 4 plane rows in.
    XwdHeaderX10 header = xwdtest::x10Header(8, 4, 2);
    header.pixmap_format = XWD_X10_XY;
    header.window_ncolors = 4;
    constexpr size_t kPlaneRowBytes = 4;
    Bytes pixels(kPlaneRowBytes * 4 * 2, 0);
    pixels[0] = 0xF0;                  // plane 0, row 0
    pixels[4 * kPlaneRowBytes] = 0xCC; // plane 1, row 0
    pixels[3 * kPlaneRowBytes] = 0x01; // plane 0, row 3
    const std::vector<xwdtest::Rgb16> map(4, xwdtest::Rgb16{0, 0, 0});
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x10File(header, map, pixels));
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.rows.size(), 4u);
    EXPECT_EQ(outcome.rows[0].bytes, (Bytes{0xF5, 0xA0, 0, 0}));
    EXPECT_EQ(outcome.rows[3].bytes, (Bytes{0, 0x01, 0, 0}));
    EXPECT_EQ(outcome.rows[3].flags, 0x2Bu);
}

Bytes x11PlaneFile(uint32_t width, uint32_t depth, const std::vector<Bytes>& planeRows,
                   XwdHeaderX11 header) {
    header.pixmap_format = XWD_XY_PIXMAP;
    header.pixmap_depth = depth;
    header.bytes_per_line = static_cast<uint32_t>(planeRows[0].size());
    header.pixmap_width = width;
    Bytes pixels;
    for (const Bytes& row : planeRows) {
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return xwdtest::x11File(header, {}, pixels);
}

TEST(PlaneFiles, X11PlanesAreStoredMostSignificantFirst) {
    XwdHeaderX11 header = xwdtest::x11Header(8, 1, 2, 8);
    header.visual_class = XWD_STATIC_GRAY;
    // The first plane is bit 1: pixels 0-3 have it, pixels 0-1 and 4-5 bit 0.
    const LoadOutcome outcome =
        xwdtest::loadBytes(x11PlaneFile(8, 2, {{0xF0, 0xFF}, {0xCC, 0xFF}}, header));
    ASSERT_EQ(outcome.status, FLT_OK);
    // Values 3, 3, 2, 2, 1, 1, 0, 0 as 4-bit host pixels; bits past the
    // width are cleared.
    EXPECT_EQ(outcome.info.bitsPerPixel, 4);
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0x33, 0x22, 0x11, 0x00}));
}

TEST(PlaneFiles, X11PlanesStartAtTheXoffset) {
    // Three planes of bitmap data whose first 5 bits are skipped; with
    // LSBFirst bits and 16-bit MSBFirst units the skipped bits are the low
    // bits of the second byte of each unit.
    XwdHeaderX11 header = xwdtest::x11Header(4, 1, 3, 8);
    header.visual_class = XWD_STATIC_GRAY;
    header.xoffset = 5;
    header.byte_order = XWD_MSB_FIRST;
    header.bitmap_unit = 16;
    header.bitmap_bit_order = XWD_LSB_FIRST;
    header.bitmap_pad = 16;
    // Pixels 0-3 are bits 5-8 of each plane: bits 5-7 of byte 1, bit 0 of byte 0.
    const std::vector<Bytes> planes = {{0x01, 0x00}, {0x00, 0xE0}, {0x01, 0xA0}};
    const LoadOutcome outcome = xwdtest::loadBytes(x11PlaneFile(4, 3, planes, header));
    ASSERT_EQ(outcome.status, FLT_OK);
    // Bits: the first plane (value bit 2) 0001, the second 1110, the third
    // 1011; values 3, 2, 3, 5.
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0x32, 0x35, 0, 0}));
}

TEST(PlaneFiles, X11PlanesAreBitmapDataInTheFilesOrder) {
    XwdHeaderX11 header = xwdtest::x11Header(8, 1, 1, 1);
    header.visual_class = XWD_STATIC_GRAY;
    header.bitmap_bit_order = XWD_LSB_FIRST;
    const LoadOutcome outcome = xwdtest::loadBytes(x11PlaneFile(8, 1, {{0x01}}, header));
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0x80, 0, 0, 0}));
}

TEST(PlaneFiles, DeepX11PlanesBecomeColours) {
    // 24 planes, width 1: red 0x80, green 0x01, blue 0xFF.
    XwdHeaderX11 header = xwdtest::x11Header(1, 1, 24, 32);
    std::vector<Bytes> planes;
    const uint32_t pixel = 0x8001FF;
    for (int bit = 23; bit >= 0; --bit) {
        planes.push_back(Bytes{static_cast<uint8_t>(((pixel >> bit) & 1u) << 7)});
    }
    LoadOutcome outcome = xwdtest::loadBytes(x11PlaneFile(1, 24, planes, header));
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0xFF, 0x01, 0x80, 0}));

    header.red_mask = 0xFF;
    header.blue_mask = 0xFF0000;
    outcome = xwdtest::loadBytes(x11PlaneFile(1, 24, planes, header));
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.rows.at(0).bytes, (Bytes{0x80, 0x01, 0xFF, 0}));
}

TEST(PlaneFiles, DepthsNoPlaneReaderHandlesAreRefused) {
    for (uint32_t depth : {0u, 33u}) {
        XwdHeaderX11 header = xwdtest::x11Header(8, 1, 8, 8);
        const LoadOutcome outcome =
            xwdtest::loadBytes(x11PlaneFile(8, depth, {Bytes(4, 0)}, header));
        EXPECT_EQ(outcome.status, FLT_ERR_FORMAT) << "depth " << depth;
    }
}

} // namespace
