// colour_census.h: which colours an image uses, when they are few.
//
// The default XWD depth and the choice between an exact palette and
// quantisation both hang on whether an image has at most 2, 16 or 256
// colours. Counting stops at the 257th, so a photograph costs a few rows,
// and memory stays at 256 entries whatever the image.
#ifndef XWD_HOST_COLOUR_CENSUS_H
#define XWD_HOST_COLOUR_CENSUS_H

#include "image/image.h"

#include <optional>

namespace xwdhost {

constexpr size_t kCensusLimit = 256;

struct ColourCensus {
    bool manyColours = false; // more than kCensusLimit
    Palette colours;          // in order of first appearance, when not many
};

// Reads `source` from the top (it is restarted before and after).
ColourCensus takeCensus(RowSource& source);

// A census taken at most once for a source that is used several times.
class CensusCache {
  public:
    const ColourCensus& of(RowSource& source);

  private:
    std::optional<ColourCensus> census_;
};

} // namespace xwdhost

#endif // XWD_HOST_COLOUR_CENSUS_H
