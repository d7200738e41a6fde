// Deep pixels in rows wide enough for the converters' 16-byte loops, at
// every width that leaves a different remainder for the last pixels.
#include "load_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

struct Colour {
    uint8_t red, green, blue;
};

// A colour no two neighbouring pixels share, so a pixel taken from the
// wrong place shows.
Colour colourOf(uint32_t x) {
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
    header.bytes_per_line = static_cast<uint32_t>(stored.size());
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
             h.red_mask = 0xFF;
             h.blue_mask = 0xFF0000;
         },
         [](Bytes& row, Colour c) {
             row.insert(row.end(), {c.red, c.green, c.blue});
         }},
        {"32-bit MSBFirst, pad byte ignored", 32,
         [](XwdHeaderX11& h) { h.byte_order = XWD_MSB_FIRST; },
         [](Bytes& row, Colour c) {
             row.insert(row.end(), {0xEE, c.red, c.green, c.blue});
         }},
    };
    for (const Layout& layout : layouts) {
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

} // namespace
