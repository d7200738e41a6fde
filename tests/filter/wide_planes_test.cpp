// Plane files wide enough for the 128-pixel plane transposes, at widths
// that leave a remainder, in both bit orders, with plane counts that fill
// whole groups of eight and ones that do not.
#include "load_harness.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

// Builds XWD images from pseudo-random plane bits, loads them through the filter and compares host
// rows with pixel values assembled one bit at a time. planeImage makes the data, loadX11Planes
// wraps it in an X11 header (the X10 test builds its own), and valueOf is the slow reference from
// which the expected rows come. The bytes depend only on the seed, so a failure repeats with the
// same data.
Bytes pseudoRandom(size_t count, uint32_t seed) {
    Bytes bytes(count);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: with an
        // odd multiplier and an odd increment, bit 0 merely alternates.
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Bit of pixel x in a plane row, by the row's bit order.
unsigned planeBit(const uint8_t* planeRow, uint32_t x, uint32_t bitOrder) {
    // Pixel 10 lies in byte 1 of the row: bit 2 when the least significant bit comes first, bit 5
    // otherwise.
    const unsigned bit = bitOrder == XWD_LSB_FIRST ? x % 8 : 7 - x % 8;
    return (planeRow[x / 8] >> bit) & 1u;
}

struct PlaneImage {
    uint32_t width, height, planes, rowBytes;
    Bytes data; // planes * height rows of rowBytes
};

PlaneImage planeImage(uint32_t width, uint32_t height, uint32_t planes) {
    // Rows are padded to whole 32-bit units: widths 127 and 128 take 16 bytes, 129 takes 20.
    PlaneImage image{width, height, planes, (width + 31) / 32 * 4, {}};
    // The padding bits are random too, so a loader that let them leak past the last pixel would
    // break the zero padding the tests expect.
    image.data = pseudoRandom(size_t{image.rowBytes} * height * planes, width * 31 + planes);
    return image;
}

// The value of pixel x of row r; `firstPlaneIsTop` for X11, whose first
// plane holds the most significant bit.
uint32_t valueOf(const PlaneImage& image, uint32_t r, uint32_t x, uint32_t bitOrder,
                 bool firstPlaneIsTop) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < image.planes; ++i) {
        // Planes follow one another whole, so with 2 rows per plane, row 1 of plane 3 is the
        // eighth stored row (3 * 2 + 1 = 7).
        const uint8_t* row =
            image.data.data() + (static_cast<size_t>(i) * image.height + r) * image.rowBytes;
        // With 8 planes and the top one first, plane 0 supplies bit 7 and plane 7 supplies bit 0.
        const uint32_t significance = firstPlaneIsTop ? image.planes - 1 - i : i;
        value |= planeBit(row, x, bitOrder) << significance;
    }
    return value;
}

LoadOutcome loadX11Planes(const PlaneImage& image, uint32_t bitOrder, uint32_t redMask,
                          uint32_t greenMask, uint32_t blueMask) {
    XwdHeaderX11 header =
        xwdtest::x11Header(image.width, image.height, image.planes, image.planes > 8 ? 32 : 8);
    header.pixmap_format = XWD_XY_PIXMAP;
    header.visual_class = XWD_TRUE_COLOR;
    // Byte order and bit order change together, which keeps the bytes of each 32-bit unit in
    // left-to-right pixel order; planeBit relies on this when it indexes x / 8 without swapping.
    header.byte_order = bitOrder;
    header.bitmap_bit_order = bitOrder;
    header.bitmap_unit = 32;
    header.bitmap_pad = 32;
    header.bytes_per_line = image.rowBytes;
    header.red_mask = redMask;
    header.green_mask = greenMask;
    header.blue_mask = blueMask;
    return xwdtest::loadBytes(xwdtest::x11File(header, {}, image.data));
}

// Against blocks of 128 pixels these give no full block (127), an exact fit (128), one pixel over
// (129), two blocks and 44 pixels (300), and four blocks and one pixel (513).
const uint32_t kWidths[] = {127, 128, 129, 300, 513};

TEST(WidePlanes, EightPlanesGiveOneValueBytePerPixel) {
    for (uint32_t bitOrder : {XWD_MSB_FIRST, XWD_LSB_FIRST}) {
        for (uint32_t width : kWidths) {
            const PlaneImage image = planeImage(width, 2, 8);
            const LoadOutcome outcome = loadX11Planes(image, bitOrder, 0, 0, 0);
            ASSERT_EQ(outcome.status, FLT_OK) << width;
            ASSERT_EQ(outcome.rows.size(), 2u);
            for (uint32_t r = 0; r < 2; ++r) {
                // Host rows are a multiple of four bytes with zero padding, so width 129 expects
                // 132 bytes, the last three zero.
                Bytes expected(size_t{width + 3} / 4 * 4, 0);
                for (uint32_t x = 0; x < width; ++x) {
                    expected[x] = static_cast<uint8_t>(valueOf(image, r, x, bitOrder, true));
                }
                EXPECT_EQ(outcome.rows[r].bytes, expected)
                    << "width " << width << ", bit order " << bitOrder << ", row " << r;
            }
        }
    }
}

TEST(WidePlanes, DeepPlanesGiveBlueGreenRedZero) {
    struct Depth {
        uint32_t planes, red, green, blue;
        uint32_t levelScale; // 8-bit level of one step of a channel
    };
    // 24 planes fill three groups of eight, while 12 leave a group of four.
    const Depth depths[] = {
        {24, 0xFF0000, 0xFF00, 0xFF, 1}, // the masks of the pixel's own bytes
        {12, 0xF00, 0xF0, 0xF, 17},      // 4-bit channels: 15 steps of 17
    };
    for (const Depth& depth : depths) {
        for (uint32_t bitOrder : {XWD_MSB_FIRST, XWD_LSB_FIRST}) {
            for (uint32_t width : kWidths) {
                const PlaneImage image = planeImage(width, 1, depth.planes);
                const LoadOutcome outcome =
                    loadX11Planes(image, bitOrder, depth.red, depth.green, depth.blue);
                ASSERT_EQ(outcome.status, FLT_OK) << width;
                ASSERT_EQ(outcome.rows.size(), 1u);
                const uint32_t channelBits = depth.planes / 3;
                const uint32_t channelTop = (1u << channelBits) - 1;
                Bytes expected;
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t value = valueOf(image, 0, x, bitOrder, true);
                    for (uint32_t channel = 0; channel < 3; ++channel) { // blue, green, red
                        // Blue occupies the lowest bits, so channel 0 needs no shift. With 12
                        // planes, 0xABC splits into 0xC, 0xB and 0xA, stored as 204, 187 and 170
                        // after scaling by 17.
                        const uint32_t level = (value >> (channel * channelBits)) & channelTop;
                        expected.push_back(static_cast<uint8_t>(level * depth.levelScale));
                    }
                    expected.push_back(0);
                }
                EXPECT_EQ(outcome.rows[0].bytes, expected)
                    << depth.planes << " planes, width " << width << ", bit order " << bitOrder;
            }
        }
    }
}

TEST(WidePlanes, X10PlanesAreLeastSignificantFirst) {
    for (uint32_t width : kWidths) {
        const PlaneImage image = planeImage(width, 2, 8);
        XwdHeaderX10 header = xwdtest::x10Header(static_cast<int32_t>(width), 2, 8);
        header.pixmap_format = XWD_X10_XY;
        // Must agree with the two colours passed to x10File below. Pixel values still run up to
        // 255, and the row is expected to carry them unchanged.
        header.window_ncolors = 2;
        const LoadOutcome outcome = xwdtest::loadBytes(
            xwdtest::x10File(header, {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}}, image.data));
        ASSERT_EQ(outcome.status, FLT_OK) << width;
        ASSERT_EQ(outcome.rows.size(), 2u);
        Bytes expected(size_t{width + 3} / 4 * 4, 0);
        for (uint32_t x = 0; x < width; ++x) {
            // Row 1 is the one checked, since finding it needs the right step both within a plane
            // and from plane to plane.
            expected[x] = static_cast<uint8_t>(valueOf(image, 1, x, XWD_MSB_FIRST, false));
        }
        EXPECT_EQ(outcome.rows[1].bytes, expected) << "width " << width;
    }
}

} // namespace
