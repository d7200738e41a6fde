// Error diffusion keeps the average grey: the share of white dots in a
// flat area follows its grey level, and pure black and white stay exact.
#include "depth/error_diffusion.h"

#include <gtest/gtest.h>

namespace {

double whiteShare(uint8_t grey) {
    const uint32_t side = 64;
    xwdhost::BlackWhiteDiffusion diffusion(side);
    const std::vector<uint8_t> row(side, grey);
    std::vector<uint8_t> dots(side);
    size_t white = 0;
    for (uint32_t y = 0; y < side; ++y) {
        diffusion.diffuseRow(row.data(), dots.data());
        for (uint8_t dot : dots) {
            white += dot;
        }
    }
    return static_cast<double>(white) / (side * side);
}

class FlatGrey : public testing::TestWithParam<int> {};

TEST_P(FlatGrey, GetsAShareOfWhiteThatMatchesItsLevel) {
    const int grey = GetParam();
    EXPECT_NEAR(whiteShare(static_cast<uint8_t>(grey)), grey / 255.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Levels, FlatGrey, testing::Values(0, 1, 32, 100, 128, 200, 254, 255));

TEST(Diffusion, StartsAfreshAfterRestart) {
    xwdhost::BlackWhiteDiffusion diffusion(5);
    const uint8_t grey[5] = {100, 100, 100, 100, 100};
    uint8_t first[5];
    uint8_t again[5];
    diffusion.diffuseRow(grey, first);
    diffusion.diffuseRow(grey, again);
    diffusion.restart();
    diffusion.diffuseRow(grey, again);
    EXPECT_TRUE(std::equal(first, first + 5, again));
}

} // namespace
