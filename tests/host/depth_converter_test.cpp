// The conversion methods: what fits keeps its colours exactly, what does
// not gets a palette no larger than the depth allows and uses only it.
#include "depth/depth_converter.h"
#include "image/memory_image.h"
#include "image/pixels.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A 24-bit image of `colours` different colours, one a pixel, cycling.
xwdhost::MemoryImage trueColour(uint32_t width, uint32_t height, uint32_t colours) {
    xwdhost::ImageFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 24;
    const size_t rowBytes = xwdhost::paddedRowBytes(width, 24);
    std::vector<uint8_t> pixels(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // The count runs on across rows instead of starting again: with 2 colours and 23
            // pixels a row, the second row begins with n = 1.
            const auto n = static_cast<uint32_t>((size_t{y} * width + x) % colours);
            uint8_t* pixel = pixels.data() + rowBytes * y + 3 * x;
            pixel[0] = static_cast<uint8_t>(n * 37);
            pixel[1] = static_cast<uint8_t>(n * 11);
            pixel[2] = static_cast<uint8_t>(n);
        }
    }
    return xwdhost::MemoryImage(format, pixels);
}

// Every colour the converted rows show, through the converter's palette.
std::set<uint32_t> convertedColours(xwdhost::DepthConverter& converter,
                                    const xwdhost::ImageFormat& source, int bits,
                                    size_t* largestIndex) {
    // Needs a converter that has not given a row yet, since convertNextRow goes on from the row
    // before.
    std::vector<uint8_t> row(xwdhost::paddedRowBytes(source.width, bits));
    std::set<uint32_t> seen;
    *largestIndex = 0;
    for (uint32_t y = 0; y < source.height; ++y) {
        converter.convertNextRow(row.data());
        for (size_t x = 0; x < source.width; ++x) {
            const uint8_t index = xwdhost::packedValue(row.data(), x, bits);
            *largestIndex = std::max<size_t>(*largestIndex, index);
            // An index past the palette is left out of the set instead of being looked up;
            // largestIndex still records it, and the caller's check then fails.
            if (index < converter.palette().size()) {
                seen.insert(xwdhost::colourKey(converter.palette()[index]));
            }
        }
    }
    return seen;
}

// `exact` picks the check: either as many colours as went in must come back, or merely more than
// one.
struct Fit {
    uint32_t colours;
    int bits;
    bool exact;
};

class Conversion : public testing::TestWithParam<Fit> {};

TEST_P(Conversion, StaysInsideItsPalette) {
    const Fit fit = GetParam();
    // 23 by 17 gives 391 pixels, enough for each n of the largest exact case, 256, to appear.
    xwdhost::MemoryImage image = trueColour(23, 17, fit.colours);
    xwdhost::CensusCache census;
    auto converter = xwdhost::makeDepthConverter(image, census, fit.bits);
    EXPECT_LE(converter->palette().size(), size_t{1} << fit.bits);
    size_t largestIndex = 0;
    const std::set<uint32_t> seen =
        convertedColours(*converter, image.format(), fit.bits, &largestIndex);
    // Strictly below the size, so an empty palette fails as well.
    EXPECT_LT(largestIndex, converter->palette().size());
    if (fit.exact) {
        EXPECT_EQ(seen.size(), fit.colours);
    } else {
        // Dithering mixes several palette colours where one would not do.
        EXPECT_GT(seen.size(), 1u);
    }
}

// At 1 and 4 bits the pairs sit on either side of the limit: 2 colours fill a palette of 2 and 3
// no longer fit, and likewise 16 and 17 for a palette of 16.
INSTANTIATE_TEST_SUITE_P(Fits, Conversion,
                         testing::Values(Fit{2, 1, true}, Fit{3, 1, false}, Fit{16, 4, true},
                                         Fit{17, 4, false}, Fit{256, 8, true}, Fit{300, 8, false}));

// Goes from 1-bit indices to one byte a pixel: 0xA0 is 1010 0000, and its first three bits must
// come out as the bytes 1, 0, 1, with palette entry 1 unchanged. The remaining bits and bytes of
// the source row are padding.
TEST(Conversion, KeepsIndicesThatAlreadyFit) {
    xwdhost::ImageFormat format;
    format.width = 3;
    format.height = 1;
    format.bitsPerPixel = 1;
    format.palette = {{1, 2, 3}, {4, 5, 6}};
    xwdhost::MemoryImage image(format, {0xA0, 0, 0, 0}); // pixels 1, 0, 1
    xwdhost::CensusCache census;
    auto converter = xwdhost::makeDepthConverter(image, census, 8);
    std::vector<uint8_t> row(4);
    converter->convertNextRow(row.data());
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 1);
    EXPECT_EQ(converter->palette()[1], (xwdhost::Colour{4, 5, 6}));
}

} // namespace
