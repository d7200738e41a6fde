// Error diffusion onto a chosen palette keeps a flat area's colour on
// average, leaves a colour the palette has exactly as it is, and starts
// afresh after a restart.
#include "depth/palette_diffusion.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using xwdhost::Colour;
using xwdhost::Palette;
using xwdhost::PaletteDiffusion;

const Palette kPalette = {
    {0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {40, 40, 200}, {128, 128, 128}};

// The mean colour of a flat `side` x `side` area once mapped.
std::array<double, 3> meanMapped(const Colour& colour, uint32_t side) {
    PaletteDiffusion diffusion(side, kPalette);
    const std::vector<Colour> row(side, colour);
    std::vector<uint8_t> indices(side);
    std::array<double, 3> total{};
    for (uint32_t y = 0; y < side; ++y) {
        diffusion.mapRow(row.data(), indices.data());
        for (uint8_t index : indices) {
            total[0] += kPalette[index].red;
            total[1] += kPalette[index].green;
            total[2] += kPalette[index].blue;
        }
    }
    for (double& channel : total) {
        channel /= static_cast<double>(side) * side;
    }
    return total;
}

class FlatColour : public testing::TestWithParam<Colour> {};

// Between entries no further apart than usual, within a few levels: a
// sixteenth of the error is dropped on purpose, so the mean leans a little
// towards the nearest entry. (A colour far from every entry, which the
// palette lacks, is dithered less, by design.)
TEST_P(FlatColour, KeepsItsColourOnAverage) {
    const Colour colour = GetParam();
    const auto mean = meanMapped(colour, 128);
    EXPECT_NEAR(mean[0], colour.red, 6);
    EXPECT_NEAR(mean[1], colour.green, 6);
    EXPECT_NEAR(mean[2], colour.blue, 6);
}

INSTANTIATE_TEST_SUITE_P(Colours, FlatColour,
                         testing::Values(Colour{64, 64, 64}, Colour{190, 190, 190},
                                         Colour{120, 40, 120}, Colour{164, 84, 84}));

TEST(PaletteDiffusion, LeavesAColourOfThePaletteExact) {
    for (size_t entry = 0; entry < kPalette.size(); ++entry) {
        PaletteDiffusion diffusion(17, kPalette);
        const std::vector<Colour> row(17, kPalette[entry]);
        std::vector<uint8_t> indices(17);
        for (int y = 0; y < 5; ++y) {
            diffusion.mapRow(row.data(), indices.data());
            EXPECT_EQ(indices, std::vector<uint8_t>(17, static_cast<uint8_t>(entry)));
        }
    }
}

TEST(PaletteDiffusion, StartsAfreshAfterRestart) {
    PaletteDiffusion diffusion(9, kPalette);
    const std::vector<Colour> row(9, Colour{100, 90, 160});
    std::vector<uint8_t> first(9);
    std::vector<uint8_t> again(9);
    diffusion.mapRow(row.data(), first.data());
    diffusion.mapRow(row.data(), again.data());
    diffusion.restart();
    diffusion.mapRow(row.data(), again.data());
    EXPECT_EQ(first, again);
}

} // namespace
