// The colour counts a large image's palette is chosen from: exact while
// the colours are few, and past the limit every pixel still counted, the
// rows counted first as much as the last.
#include "depth/colour_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using xwdhost::Colour;
using xwdhost::ColourHistogram;

uint64_t totalPixels(const std::vector<ColourHistogram::Entry>& entries) {
    uint64_t total = 0;
    for (const auto& entry : entries) {
        total += entry.pixels;
    }
    return total;
}

TEST(ColourHistogram, CountsFewColoursExactly) {
    ColourHistogram histogram;
    const std::vector<Colour> row = {{1, 2, 3}, {255, 255, 255}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}};
    histogram.addRow(row.data(), static_cast<uint32_t>(row.size()));
    histogram.addRow(row.data(), 2);
    auto entries = histogram.entries();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.pixels > b.pixels; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].colour, (Colour{1, 2, 3}));
    EXPECT_EQ(entries[0].pixels, 4u);
    EXPECT_EQ(entries[1].colour, (Colour{255, 255, 255}));
    EXPECT_EQ(entries[1].pixels, 2u);
    EXPECT_EQ(entries[2].pixels, 1u);
    EXPECT_EQ(histogram.droppedBits(), 0);
}

// A red band first, then rows of a different colour at every pixel: the
// red is still there, near its own colour and with all its pixels.
TEST(ColourHistogram, PastItsLimitKeepsEveryPixelAndTheFirstRows) {
    constexpr uint32_t kWidth = 4096;
    constexpr uint32_t kRows = 1024;
    ColourHistogram histogram;
    const std::vector<Colour> red(kWidth, Colour{250, 10, 10});
    for (uint32_t y = 0; y < 16; ++y) {
        histogram.addRow(red.data(), kWidth);
    }
    std::vector<Colour> row(kWidth);
    for (uint32_t y = 0; y < kRows; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            row[x] = Colour{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                            static_cast<uint8_t>(x >> 8 | (y >> 8) << 4)};
        }
        histogram.addRow(row.data(), kWidth);
    }
    const auto entries = histogram.entries();
    EXPECT_LE(entries.size(), ColourHistogram::kMaxColours);
    EXPECT_GT(histogram.droppedBits(), 0);
    EXPECT_EQ(totalPixels(entries), uint64_t{kWidth} * (kRows + 16));
    const int step = 1 << histogram.droppedBits();
    const auto nearRed = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return std::abs(entry.colour.red - 250) < step &&
               std::abs(entry.colour.green - 10) < step && std::abs(entry.colour.blue - 10) < step;
    });
    ASSERT_NE(nearRed, entries.end());
    EXPECT_GE(nearRed->pixels, 16 * kWidth);
}

} // namespace
