/*
 * Each round assigns all counted colours against an unchanged palette and only then moves the
 * entries, so the next round measures from the new positions.
 */
#include "depth/palette_refinement.h"

#include <climits>
#include <cmath>

namespace xwdhost {

namespace {

int squared(int value) {
    return value * value;
}

// The strict comparison keeps the first of equally near entries, so a later duplicate gets no
// colours. An empty palette would give 0, not a valid index; the caller's loop condition rules
// that out.
size_t nearestEntry(const Palette& palette, const Colour& colour) {
    int best = INT_MAX;
    size_t chosen = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int distance = squared(colour.red - palette[i].red) +
                             squared(colour.green - palette[i].green) +
                             squared(colour.blue - palette[i].blue);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

// Needs `pixels` above 0. A weighted mean of levels stays within 0 to 255, so the cast cannot
// wrap: 2 pixels of 10 and 1 of 20 give 40 / 3, rounded to 13.
uint8_t meanLevel(double total, double pixels) {
    return static_cast<uint8_t>(std::lround(total / pixels));
}

} // namespace

Palette refinedPalette(const std::vector<ColourHistogram::Entry>& counts, Palette palette,
                       int rounds) {
    struct Sum {
        double red = 0, green = 0, blue = 0, pixels = 0;
    };
    for (int round = 0; round < rounds && !palette.empty(); ++round) {
        std::vector<Sum> sums(palette.size());
        for (const ColourHistogram::Entry& entry : counts) {
            Sum& sum = sums[nearestEntry(palette, entry.colour)];
            // Double, because 20 million pixels of level 255 already sum to 5.1 billion, past 32
            // bits.
            const double pixels = entry.pixels;
            sum.red += entry.colour.red * pixels;
            sum.green += entry.colour.green * pixels;
            sum.blue += entry.colour.blue * pixels;
            sum.pixels += pixels;
        }
        for (size_t i = 0; i < palette.size(); ++i) {
            if (sums[i].pixels > 0) {
                palette[i] = Colour{meanLevel(sums[i].red, sums[i].pixels),
                                    meanLevel(sums[i].green, sums[i].pixels),
                                    meanLevel(sums[i].blue, sums[i].pixels)};
            }
        }
    }
    return palette;
}

} // namespace xwdhost
