// A palette refined over colour counts: an entry moves to the weighted mean
// of the colours nearest it, and one that no colour is nearest stays.
#include "depth/palette_refinement.h"

#include <gtest/gtest.h>

namespace {

using xwdhost::Colour;
using xwdhost::ColourHistogram;

TEST(PaletteRefinement, MovesEntriesToTheMeanOfTheirColours) {
    const std::vector<ColourHistogram::Entry> counts = {
        {{10, 10, 10}, 3}, {{20, 30, 10}, 1}, {{240, 240, 240}, 5}};
    const xwdhost::Palette chosen = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}};
    const xwdhost::Palette refined = xwdhost::refinedPalette(counts, chosen, 3);
    ASSERT_EQ(refined.size(), 3u);
    EXPECT_EQ(refined[0], (Colour{13, 15, 10})); // (3 * 10 + 20) / 4, (3 * 10 + 30) / 4
    EXPECT_EQ(refined[1], (Colour{240, 240, 240}));
    EXPECT_EQ(refined[2], (Colour{0, 0, 255}));
}

TEST(PaletteRefinement, NoRoundsOrNoCountsLeaveThePalette) {
    const xwdhost::Palette chosen = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(xwdhost::refinedPalette({{{9, 9, 9}, 1}}, chosen, 0), chosen);
    EXPECT_EQ(xwdhost::refinedPalette({}, chosen, 3), chosen);
}

} // namespace
