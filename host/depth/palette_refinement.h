// palette_refinement.h: a chosen palette moved closer to the colours it
// stands for, by rounds of Lloyd's k-means over an image's colour counts:
// every colour goes to its nearest entry, and every entry moves to the
// mean of the colours it got, weighted by their pixels. An entry that no
// colour is nearest stays where it is.
#ifndef XWD_HOST_PALETTE_REFINEMENT_H
#define XWD_HOST_PALETTE_REFINEMENT_H

#include "depth/colour_histogram.h"
#include "image/image.h"

#include <vector>

namespace xwdhost {

Palette refinedPalette(const std::vector<ColourHistogram::Entry>& counts, Palette palette,
                       int rounds);

} // namespace xwdhost

#endif // XWD_HOST_PALETTE_REFINEMENT_H
