// Packed rows: every value written at every depth reads back, including
// values that straddle a byte and the last pixel of an odd-width row.
#include "image/pixels.h"

#include <gtest/gtest.h>

namespace {

// Packing is checked by writing values and reading them back, and then against fixed bytes, since
// a writer and a reader that shared the same wrong bit order would still agree with each other.
// The colour tests start from hand-written row bytes and compare the decoded colours. The
// true-colour test keeps one format object and changes its depth before each decoding.
class PackedRow : public testing::TestWithParam<int> {};

TEST_P(PackedRow, ReadsBackWhatWasPacked) {
    const int bits = GetParam();
    const uint32_t width = 37;
    std::vector<uint8_t> values(width);
    for (uint32_t x = 0; x < width; ++x) {
        // Neighbours get different values at each depth: at 3 bits the row starts 3, 2, 1, 0, 7.
        values[x] = static_cast<uint8_t>((x * 7 + 3) & ((1u << bits) - 1));
    }
    // The 0xAA fill puts set bits where packing has to clear them: at 1 bit a pixel, the three
    // spare bits of the last used byte start as 010.
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(width, bits), 0xAA);
    xwdhost::packValues(values.data(), width, bits, row.data());
    for (uint32_t x = 0; x < width; ++x) {
        EXPECT_EQ(xwdhost::packedValue(row.data(), x, bits), values[x]) << "pixel " << x;
    }
    // The bits after the last pixel of its byte are cleared.
    const size_t usedBits = static_cast<size_t>(width) * static_cast<size_t>(bits);
    if (usedBits % 8 != 0) {
        // At 5 bits, 37 pixels use 185 bits, so byte 23 holds one of them and the mask 0x7F covers
        // the seven spare ones.
        EXPECT_EQ(row[usedBits / 8] & ((1u << (8 - usedBits % 8)) - 1), 0u);
    }
}

// The end of a gtest Range is left out, so this runs depths 1 to 8.
INSTANTIATE_TEST_SUITE_P(EveryIndexedDepth, PackedRow, testing::Range(1, 9));

TEST(PackedRow, PutsTheLeftmostPixelInTheHighBits) {
    const uint8_t values[] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    uint8_t row[4] = {};
    xwdhost::packValues(values, 9, 1, row);
    // The first eight values read as 10110001, which is 0xB1; the ninth goes alone into the top
    // bit of the next byte.
    EXPECT_EQ(row[0], 0xB1);
    EXPECT_EQ(row[1], 0x80);
    const uint8_t nibbles[] = {0xA, 0x3, 0xF};
    xwdhost::packValues(nibbles, 3, 4, row);
    EXPECT_EQ(row[0], 0xA3);
    EXPECT_EQ(row[1], 0xF0);
}

TEST(DecodeColours, ReadsEveryTrueColourLayout) {
    xwdhost::ImageFormat format;
    format.width = 2;
    const uint8_t bgr[] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80};
    const uint8_t bgr0[] = {0x10, 0x20, 0x30, 0, 0xFF, 0x00, 0x80, 0};
    // 5-6-5 little-endian: pure red, then pure blue.
    const uint8_t rgb565[] = {0x00, 0xF8, 0x1F, 0x00};
    xwdhost::Colour colours[2];
    format.bitsPerPixel = 24;
    xwdhost::decodeColours(bgr, format, colours);
    EXPECT_EQ(colours[0], (xwdhost::Colour{0x30, 0x20, 0x10}));
    EXPECT_EQ(colours[1], (xwdhost::Colour{0x80, 0x00, 0xFF}));
    format.bitsPerPixel = 32;
    xwdhost::decodeColours(bgr0, format, colours);
    EXPECT_EQ(colours[1], (xwdhost::Colour{0x80, 0x00, 0xFF}));
    format.bitsPerPixel = 16;
    xwdhost::decodeColours(rgb565, format, colours);
    // The bytes 0x00, 0xF8 make 0xF800, whose five red bits are all set. Full scale has to come
    // out as 255, not as the 248 that a plain shift would give.
    EXPECT_EQ(colours[0], (xwdhost::Colour{255, 0, 0}));
    EXPECT_EQ(colours[1], (xwdhost::Colour{0, 0, 255}));
}

TEST(DecodeColours, ReadsAnIndexPastThePaletteAsBlack) {
    xwdhost::ImageFormat format;
    format.width = 2;
    format.bitsPerPixel = 8;
    format.palette = {{9, 8, 7}};
    // Index 5 lies past the one-entry palette; the last two bytes pad the row to four.
    const uint8_t row[4] = {0, 5, 0, 0};
    xwdhost::Colour colours[2];
    xwdhost::decodeColours(row, format, colours);
    EXPECT_EQ(colours[0], (xwdhost::Colour{9, 8, 7}));
    EXPECT_EQ(colours[1], (xwdhost::Colour{0, 0, 0}));
}

} // namespace
