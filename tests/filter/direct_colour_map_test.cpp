// DirectColor images deeper than 8 bits: each channel's bits index the
// colour map, and the colour is that entry's red, green or blue; an index
// past the map's end is black. TrueColor maps play no part.
#include "load_harness.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;
using xwdtest::Rgb16;

constexpr uint32_t kWidth = 37; // past one 32-pixel group, ends inside a byte
constexpr uint32_t kHeight = 2;

// Every channel differs from the others and from the identity; the low
// bytes are not 0, and only the high bytes count.
std::vector<Rgb16> colourMap(uint32_t entries) {
    std::vector<Rgb16> map;
    for (uint32_t i = 0; i < entries; ++i) {
        map.push_back({static_cast<uint16_t>((((255 - i) & 0xFF) << 8) | 0x7F),
                       static_cast<uint16_t>((((i * 3) & 0xFF) << 8) | 0xFF),
                       static_cast<uint16_t>(((i ^ 0x5A) & 0xFF) << 8)});
    }
    return map;
}

uint32_t pixelValue(uint32_t x, uint32_t y, uint32_t depth) {
    uint32_t seed = (x + 1) * 2654435761u ^ (y + 7) * 40503u;
    seed ^= seed >> 13;
    return depth >= 32 ? seed : seed & ((1u << depth) - 1u);
}

uint32_t shiftOf(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

struct Case {
    const char* name;
    uint32_t format, depth, bitsPerPixel, byteOrder, visualClass;
    uint32_t red, green, blue;
    uint32_t entries;
};

// The host pixel (blue, green, red, 0) a case's value must give.
void appendExpected(const Case& c, const std::vector<Rgb16>& map, uint32_t value, Bytes* out) {
    const uint32_t masks[3] = {c.blue, c.green, c.red};
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t index = (value & masks[channel]) >> shiftOf(masks[channel]);
        if (c.visualClass != XWD_DIRECT_COLOR) {
            out->push_back(static_cast<uint8_t>(index)); // 8-bit channels: as they are
        } else if (index >= map.size()) {
            out->push_back(0);
        } else {
            const Rgb16& entry = map[index];
            const uint16_t level = channel == 0   ? entry.blue
                                   : channel == 1 ? entry.green
                                                  : entry.red;
            out->push_back(static_cast<uint8_t>(level >> 8));
        }
    }
    out->push_back(0);
}

void appendStored(const Case& c, uint32_t value, Bytes* row) {
    const uint32_t bytes = c.bitsPerPixel / 8;
    if (c.bitsPerPixel == 32) {
        value |= 0xEE000000u & ~((1u << c.depth) - 1u); // bits above the depth count for nothing
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t significance = c.byteOrder == XWD_MSB_FIRST ? bytes - 1 - i : i;
        row->push_back(static_cast<uint8_t>(value >> (8 * significance)));
    }
}

// Planes most significant first, each row padded to 32 bits, bits MSBFirst.
Bytes planeData(const Case& c, uint32_t rowBytes) {
    Bytes data(size_t{rowBytes} * kHeight * c.depth, 0);
    for (uint32_t plane = 0; plane < c.depth; ++plane) {
        const uint32_t bit = c.depth - 1 - plane;
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = data.data() + (size_t{plane} * kHeight + y) * rowBytes;
            for (uint32_t x = 0; x < kWidth; ++x) {
                if ((pixelValue(x, y, c.depth) >> bit) & 1u) {
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                }
            }
        }
    }
    return data;
}

LoadOutcome loadCase(const Case& c, const std::vector<Rgb16>& map) {
    XwdHeaderX11 header = xwdtest::x11Header(kWidth, kHeight, c.depth, c.bitsPerPixel);
    header.pixmap_format = c.format;
    header.visual_class = c.visualClass;
    header.byte_order = c.byteOrder;
    header.bitmap_bit_order = XWD_MSB_FIRST;
    header.red_mask = c.red;
    header.green_mask = c.green;
    header.blue_mask = c.blue;
    header.ncolors = static_cast<uint32_t>(map.size());
    header.colormap_entries = header.ncolors;
    header.header_size = XWD_X11_HEADER_SIZE + 7; // a window name to skip
    Bytes data;
    if (c.format == XWD_XY_PIXMAP) {
        header.bitmap_unit = 8;
        header.bitmap_pad = 32;
        header.bytes_per_line = (kWidth + 31) / 32 * 4;
        data = planeData(c, header.bytes_per_line);
    } else {
        header.bytes_per_line = kWidth * c.bitsPerPixel / 8;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                appendStored(c, pixelValue(x, y, c.depth), &data);
            }
        }
    }
    return xwdtest::loadBytes(xwdtest::x11File(header, map, data, 7));
}

TEST(DirectColourMap, EachChannelIndexesTheColourMap) {
    const uint32_t z = XWD_Z_PIXMAP, xy = XWD_XY_PIXMAP;
    const uint32_t lsb = XWD_LSB_FIRST, msb = XWD_MSB_FIRST;
    const uint32_t direct = XWD_DIRECT_COLOR, trueColour = XWD_TRUE_COLOR;
    const Case cases[] = {
        // The layout whose rows are otherwise handed over as stored.
        {"24/32 LSBFirst", z, 24, 32, lsb, direct, 0xFF0000, 0xFF00, 0xFF, 256},
        {"24/32 MSBFirst, red low", z, 24, 32, msb, direct, 0xFF, 0xFF00, 0xFF0000, 256},
        {"24/24 MSBFirst", z, 24, 24, msb, direct, 0xFF0000, 0xFF00, 0xFF, 256},
        {"16/16 5-6-5 LSBFirst", z, 16, 16, lsb, direct, 0xF800, 0x7E0, 0x1F, 64},
        {"12/16 4-bit channels", z, 12, 16, lsb, direct, 0xF00, 0xF0, 0xF, 16},
        // Indexes past the map's end give 0.
        {"24/32 a map of 100", z, 24, 32, lsb, direct, 0xFF0000, 0xFF00, 0xFF, 100},
        {"16/16 a map of 20", z, 16, 16, msb, direct, 0xF800, 0x7E0, 0x1F, 20},
        {"24 planes", xy, 24, 32, msb, direct, 0xFF0000, 0xFF00, 0xFF, 256},
        {"16 planes, a map of 40", xy, 16, 32, msb, direct, 0xF800, 0x7E0, 0x1F, 40},
        // A TrueColor map describes nothing: the masks decide.
        {"TrueColor 24/32 with a map", z, 24, 32, msb, trueColour, 0xFF0000, 0xFF00, 0xFF, 256},
        {"TrueColor 24 planes with a map", xy, 24, 32, msb, trueColour, 0xFF0000, 0xFF00, 0xFF,
         256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgb16> map = colourMap(c.entries);
        const LoadOutcome outcome = loadCase(c, map);
        ASSERT_EQ(outcome.status, FLT_OK);
        EXPECT_EQ(outcome.palette, 0u) << "a colour image needs no palette";
        ASSERT_EQ(outcome.rows.size(), kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            Bytes expected;
            for (uint32_t x = 0; x < kWidth; ++x) {
                appendExpected(c, map, pixelValue(x, y, c.depth), &expected);
            }
            EXPECT_EQ(outcome.rows[y].bytes, expected) << "row " << y;
        }
    }
}

TEST(DirectColourMap, AFileEndingInsideTheMapIsAReadError) {
    XwdHeaderX11 header = xwdtest::x11Header(kWidth, kHeight, 24, 32);
    header.visual_class = XWD_DIRECT_COLOR;
    header.ncolors = 256;
    Bytes file = xwdtest::x11File(header, colourMap(256), {});
    file.resize(file.size() - size_t{12} * 100); // the last 100 entries are missing
    EXPECT_EQ(xwdtest::loadBytes(file).status, FLT_ERR_READ);
}

} // namespace
