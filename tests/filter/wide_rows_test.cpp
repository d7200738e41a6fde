// Deep pixels in rows wide enough for the converters' 16-byte loops, at
// every width that leaves a different remainder for the last pixels, and
// 16-bit pixels of every value.
#include "load_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

// Loads one-row true-colour images and checks that each pixel comes out as blue, green, red and a
// zero byte. One test crosses byte layouts with small widths; each Layout pairs a header change
// with the function that stores a pixel to match, so the two must be edited together. The other
// sends every 16-bit value through several mask sets in both byte orders, with level as the
// arithmetic reference.
struct Colour {
    uint8_t red, green, blue;
};

// A colour no two neighbouring pixels share, so a pixel taken from the
// wrong place shows.
Colour colourOf(uint32_t x) {
    // The casts wrap modulo 256: red is 253 at x = 36 and 4 at x = 37. As the multipliers are odd,
    // a channel repeats a value only after 256 pixels, far beyond the widths used here.
    return {static_cast<uint8_t>(x * 7 + 1), static_cast<uint8_t>(x * 13 + 2),
            static_cast<uint8_t>(x * 29 + 3)};
}

struct Layout {
    const char* name;
    uint32_t bitsPerPixel;
    std::function<void(XwdHeaderX11&)> change;
    std::function<void(Bytes&, Colour)> store; // appends one stored pixel
};

LoadOutcome loadRow(const Layout& layout, uint32_t width, const Bytes& stored) {
    XwdHeaderX11 header = xwdtest::x11Header(width, 1, 24, layout.bitsPerPixel);
    header.visual_class = XWD_TRUE_COLOR;
    // The line length is exactly the stored bytes, without padding, so 5 pixels of 24 bits make a
    // 15-byte line.
    header.bytes_per_line = static_cast<uint32_t>(stored.size());
    // Runs after the common settings so that a layout can override them.
    layout.change(header);
    return xwdtest::loadBytes(xwdtest::x11File(header, {}, stored));
}

TEST(WideRows, WholeByteChannelsGiveEveryPixelAtEveryWidth) {
    const Layout layouts[] = {
        {"24-bit MSBFirst", 24, [](XwdHeaderX11& h) { h.byte_order = XWD_MSB_FIRST; },
         [](Bytes& row, Colour c) {
             row.insert(row.end(), {c.red, c.green, c.blue});
         }},
        {"24-bit LSBFirst", 24, [](XwdHeaderX11&) {},
         [](Bytes& row, Colour c) {
             row.insert(row.end(), {c.blue, c.green, c.red});
         }},
        {"24-bit LSBFirst, red in the low byte", 24,
         [](XwdHeaderX11& h) {
             // Only red and blue trade places; green keeps the mask x11Header gave it.
             h.red_mask = 0xFF;
             h.blue_mask = 0xFF0000;
         },
         [](Bytes& row, Colour c) {
             row.insert(row.end(), {c.red, c.green, c.blue});
         }},
        {"32-bit MSBFirst, pad byte ignored", 32,
         [](XwdHeaderX11& h) { h.byte_order = XWD_MSB_FIRST; },
         [](Bytes& row, Colour c) {
             // The pad byte is nonzero so that copying it through would show up against the
             // expected zero fourth byte.
             row.insert(row.end(), {0xEE, c.red, c.green, c.blue});
         }},
    };
    for (const Layout& layout : layouts) {
        // Starts with rows shorter than one 16-byte step and ends at 120 or 160 stored bytes, so
        // both short rows and remainders after full steps occur.
        for (uint32_t width = 1; width <= 40; ++width) {
            Bytes stored;
            Bytes expected;
            for (uint32_t x = 0; x < width; ++x) {
                const Colour c = colourOf(x);
                layout.store(stored, c);
                expected.insert(expected.end(), {c.blue, c.green, c.red, 0});
            }
            const LoadOutcome outcome = loadRow(layout, width, stored);
            ASSERT_EQ(outcome.status, FLT_OK) << layout.name << ", width " << width;
            ASSERT_EQ(outcome.rows.size(), 1u);
            EXPECT_EQ(outcome.rows[0].bytes, expected) << layout.name << ", width " << width;
        }
    }
}

struct Masks16 {
    const char* name;
    uint32_t red, green, blue;
};

// c of top scaled to 8 bits, rounded to nearest.
uint8_t level(uint32_t pixel, uint32_t mask) {
    // Without this return the loop below would never meet a set bit and would shift past the width
    // of the mask.
    if (mask == 0) {
        return 0;
    }
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    // Holds the channel's largest value only if the mask's bits are contiguous, as those in the
    // table are.
    const uint32_t top = mask >> shift;
    const uint32_t c = (pixel & mask) >> shift;
    // Adding top, half the divisor, rounds to nearest: for c = 3 of 31, (1530 + 31) / 62 gives 25,
    // where plain 3 * 255 / 31 would truncate to 24. Full intensity gives exactly 255.
    return static_cast<uint8_t>((c * 255 * 2 + top) / (2 * top));
}

TEST(WideRows, SixteenBitPixelsOfEveryValueAreScaledAndRounded) {
    // Beyond the common formats, these cover a channel that yields only 0 or 255, a 9-bit one that
    // must be scaled down to 8 bits, and an absent one expected as 0.
    const Masks16 masks[] = {
        {"5-6-5", 0xF800, 0x07E0, 0x001F},
        {"5-5-5", 0x7C00, 0x03E0, 0x001F},
        {"4-4-4 and 4 unused bits", 0x0F00, 0x00F0, 0x000F},
        {"blue 5-6-5 order", 0x001F, 0x07E0, 0xF800},
        {"1-bit red, 9-bit green, 6-bit blue", 0x8000, 0x7FC0, 0x003F},
        {"no blue", 0xFF00, 0x00FF, 0},
    };
    // One pixel for each 16-bit value, so a pixel's position in the row is also its value.
    const uint32_t width = 65536;
    for (const Masks16& m : masks) {
        for (uint32_t order : {XWD_MSB_FIRST, XWD_LSB_FIRST}) {
            Bytes stored;
            Bytes expected;
            for (uint32_t pixel = 0; pixel < width; ++pixel) {
                const uint8_t high = static_cast<uint8_t>(pixel >> 8);
                const uint8_t low = static_cast<uint8_t>(pixel);
                // Pixel 0x1234 is stored as 12 34 with the most significant byte first, and as 34
                // 12 otherwise; the expected row is the same for both.
                stored.insert(stored.end(), {order == XWD_MSB_FIRST ? high : low,
                                             order == XWD_MSB_FIRST ? low : high});
                expected.insert(expected.end(), {level(pixel, m.blue), level(pixel, m.green),
                                                 level(pixel, m.red), 0});
            }
            XwdHeaderX11 header = xwdtest::x11Header(width, 1, 16, 16);
            header.visual_class = XWD_TRUE_COLOR;
            header.byte_order = order;
            header.red_mask = m.red;
            header.green_mask = m.green;
            header.blue_mask = m.blue;
            const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, stored));
            ASSERT_EQ(outcome.status, FLT_OK) << m.name;
            ASSERT_EQ(outcome.rows.size(), 1u);
            EXPECT_EQ(outcome.rows[0].bytes, expected) << m.name << ", byte order " << order;
        }
    }
}

} // namespace
